/*
 * Produces complete sets of sensor readings, either live from the machine or fixed from a TOML
 * file. A live read stores the hardware monitors first, then the system sensors, then the clock,
 * so a later reading replaces an earlier one of the same name. Its loads and rates need two reads
 * with some time between them, which is what settle() waits for. The fixed path parses the file
 * once, splits each entry into a current reading and its past values, and reports mistakes with
 * file, line and column.
 */
#include "sensors/sensor_source.h"

#include <chrono>
#include <thread>

#include "cli/toml_text.h"
#include "cli/tool_error.h"

namespace tevcli {
namespace {

constexpr std::uint64_t kSettleMicros = 250000;

std::string Where(const std::string& path, const toml::source_region& region) {
  return path + ":" + std::to_string(region.begin.line) + ":" +
         std::to_string(region.begin.column) + ": ";
}

}  // namespace

std::uint64_t SteadyMicros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void AddClockReadings(SensorValues& values) {
  char text[32];
  const std::string source = "local time";
  std::strftime(text, sizeof text, "%H:%M", &values.localTime);
  values.readings["time"] = SensorReading{"time", "", source, std::nullopt, text};
  std::strftime(text, sizeof text, "%Y-%m-%d", &values.localTime);
  values.readings["date"] = SensorReading{"date", "", source, std::nullopt, text};
}

MachineSensors::MachineSensors(std::string procRoot) : system_(std::move(procRoot)) {}

SensorValues MachineSensors::read() {
  SensorValues values;
  const std::uint64_t now = SteadyMicros();
  // Only the first read sets the time that settle() counts from; later reads leave it alone.
  if (!read_) firstReadMicros_ = now;
  read_ = true;
  monitors_.read(values.readings);
  system_.read(now, values.readings);
  const std::time_t seconds = std::time(nullptr);
  localtime_r(&seconds, &values.localTime);
  AddClockReadings(values);
  return values;
}

void MachineSensors::settle() const {
  if (!read_) return;
  // With a first read at 1,000,000 the wait ends at 1,250,000: a call at 1,100,000 sleeps 150,000
  // microseconds, and one at 1,300,000 returns at once.
  const std::uint64_t due = firstReadMicros_ + kSettleMicros;
  const std::uint64_t now = SteadyMicros();
  if (now < due) std::this_thread::sleep_for(std::chrono::microseconds(due - now));
}

FixedSensors FixedSensors::FromFile(const std::string& path) {
  const toml::table file = ParseTomlFile(path);
  SensorValues values;
  SensorPast past;
  if (const toml::node* time = file.get("time")) {
    const auto* moment = time->as_date_time();
    if (moment == nullptr) {
      throw ToolError(Where(path, time->source()) +
                      "time must be a local date and time, such as 2026-12-23T10:09:30");
    }
    const toml::date_time& t = moment->get();
    // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
    values.localTime.tm_year = t.date.year - 1900;
    values.localTime.tm_mon = t.date.month - 1;
    values.localTime.tm_mday = t.date.day;
    values.localTime.tm_hour = t.time.hour;
    values.localTime.tm_min = t.time.minute;
    values.localTime.tm_sec = t.time.second;
    values.localTime.tm_isdst = -1;
    // mktime works on a copy, so a date it cannot convert leaves the fields as the file gave them.
    // On success the copy also has the weekday, the day of the year and the daylight saving flag,
    // which -1 above left for mktime to find.
    std::tm normalised = values.localTime;
    if (std::mktime(&normalised) != std::time_t(-1)) values.localTime = normalised;
  }
  if (const toml::node* table = file.get("values")) {
    if (!table->is_table())
      throw ToolError(Where(path, table->source()) + "values must be a table");
    for (const auto& [key, node] : *table->as_table()) {
      const std::string name(key.str());
      SensorReading reading{name, "", path, std::nullopt, {}};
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
        // The last element is the current value and the rest stay as the past, oldest first: [40,
        // 42, 45] reads as 45 with a past of 40 and 42. The empty array was refused above, so
        // back() has an element.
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
  // Added last, so the clock's "time" and "date" replace entries of those names in the values
  // table.
  AddClockReadings(values);
  return FixedSensors(std::move(values), std::move(past));
}

}  // namespace tevcli
