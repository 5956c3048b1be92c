/*
 * Turns a TOML file of sensor values into a source that gives the same readings at every read. The
 * file is parsed and checked once, before the source exists, so a mistake ends in a ToolError with
 * its place and not in a reading gone missing. An array is split in two: its last number becomes
 * the reading, those before it the past that graphs start from. The clock's readings are added
 * last, once the time from the file is in place.
 */
#include "sensors/fixed_values.h"

#include <memory>

#include "floor/toml_text.h"
#include "floor/tool_error.h"
#include "sensors/sensor_sources.h"
#include "sensors/system_sensors.h"

namespace tevcli {
namespace {

std::string Where(const std::string& path, const toml::source_region& region) {
  return path + ":" + std::to_string(region.begin.line) + ":" +
         std::to_string(region.begin.column) + ": ";
}

}  // namespace

FixedSensors FixedSensors::FromFile(const std::string& path) {
  const toml::table file = ParseTomlFile(path);
  // A value written outside [values] would be left out without a word.
  for (const auto& [key, node] : file) {
    if (key.str() == "time" || key.str() == "values") continue;
    // Without quotes, TOML reads cpu.temp = 47 as a table cpu holding temp, so the message can
    // show the quoted form to write instead.
    if (const auto dotted = ReadAsDottedKey(key.str(), node)) {
      throw ToolError(Where(path, key.source()) + HowTomlReads(*dotted) +
                      ", outside [values]; write " + dotted->quoted + " = " + dotted->value +
                      " under [values]");
    }
    throw ToolError(Where(path, key.source()) + "unknown key '" + std::string(key.str()) +
                    "' in the values file; the keys are time and values (a sensor's value goes "
                    "under [values])");
  }
  SensorValues values;
  SensorPast past;
  if (const toml::node* time = file.get("time")) {
    const auto* moment = time->as_date_time();
    if (moment == nullptr) {
      throw ToolError(Where(path, time->source()) +
                      "time must be a local date and time, such as 2026-12-23T10:09:30");
    }
    const toml::date_time& t = moment->get();
    // A tm counts years from 1900 and months from 0: 2026-12-23 becomes 126, 11 and 23.
    values.localTime.tm_year = t.date.year - 1900;
    values.localTime.tm_mon = t.date.month - 1;
    values.localTime.tm_mday = t.date.day;
    values.localTime.tm_hour = t.time.hour;
    values.localTime.tm_min = t.time.minute;
    values.localTime.tm_sec = t.time.second;
    // Minus one leaves it to mktime to find out whether summer time applies.
    values.localTime.tm_isdst = -1;
    // mktime also fills in the weekday and the day of the year. It works on a copy, so that a
    // failure leaves the fields as the file gave them.
    std::tm normalised = values.localTime;
    if (std::mktime(&normalised) != std::time_t(-1)) values.localTime = normalised;
  }
  if (const toml::node* table = file.get("values")) {
    if (!table->is_table())
      throw ToolError(Where(path, table->source()) + "values must be a table");
    for (const auto& [key, node] : *table->as_table()) {
      const std::string name(key.str());
      if (const auto dotted = ReadAsDottedKey(name, node)) {
        throw ToolError(Where(path, key.source()) + HowTomlReads(*dotted) + "; write " +
                        dotted->quoted + " = " + dotted->value);
      }
      SensorReading reading{name, UnitOfSensorName(name), path, std::nullopt, {}};
      const auto mistake = [&path, &name](const toml::node& at) {
        return ToolError(Where(path, at.source()) + "the value of '" + name +
                         "' must be a number, or an array of numbers ending in it");
      };
      if (const toml::array* series = node.as_array()) {
        if (series->empty()) throw mistake(node);
        std::vector<double>& before = past[name];
        for (const toml::node& item : *series) {
          const auto number = item.value<double>();
          if (!item.is_number() || !number) throw mistake(item);
          before.push_back(*number);
        }
        // [12, 30, 25, 18] gives the reading 18 and the past 12, 30, 25. An array of one number
        // leaves an empty past; an empty array was refused above, so back() has an element.
        reading.number = before.back();
        before.pop_back();
      } else if (const auto number = node.value<double>(); number && node.is_number()) {
        reading.number = *number;
      } else {
        throw mistake(node);
      }
      values.readings[name] = reading;
    }
  }
  AddClockReadings(values);
  return FixedSensors(std::move(values), std::move(past));
}

// In place of the machine's own, when the command line names a file.
void OpenFixedValues(const SourceSettings& settings, SensorSources& sources) {
  // OpenFileSources makes the opposite test, so a theme's files are not read beside fixed values.
  if (settings.valuesFile.empty()) return;
  sources.push_back(std::make_shared<FixedSensors>(FixedSensors::FromFile(settings.valuesFile)));
}

}  // namespace tevcli
