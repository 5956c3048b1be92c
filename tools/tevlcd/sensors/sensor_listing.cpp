/*
 * Prints a set of readings as aligned columns or as JSON, in the order of the map's names. In both
 * forms a text goes before a number, and a reading with neither is still listed, as "missing" or
 * null. The columns take two passes, since the widths must be known before the first line is
 * written.
 */
#include "sensors/sensor_listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/json_text.h"

namespace tevcli {
namespace {

int Decimals(const std::string& unit) {
  if (unit == "V") return 3;
  if (unit == "RPM") return 0;
  return 1;
}

// A value as it was written before JSON went through one writer: ten
// significant digits, and a whole number without a decimal point.
Json JsonNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  // Reading the rounded text back drops digits past the tenth: 0.30000000000000004 becomes 0.3.
  const double shown = std::strtod(text, nullptr);
  // Below 1e15 a double holds whole numbers exactly and the cast cannot overflow.
  if (std::floor(shown) == shown && std::fabs(shown) < 1e15) return std::int64_t(shown);
  return shown;
}

std::string Padded(const std::string& text, std::size_t width) {
  // Columns count characters, not bytes: "°" is two bytes of UTF-8.
  std::size_t shown = 0;
  // UTF-8 continuation bytes have the top bits 10 and are not counted: "°C" is three bytes but
  // counts as two.
  for (const char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // The widths are unsigned, so a text wider than its column must not reach the subtraction.
  return text + std::string(shown < width ? width - shown : 0, ' ');
}

}  // namespace

std::string ValueText(const SensorReading& reading) {
  if (!reading.text.empty()) return reading.text;
  if (!reading.number) return "missing";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", Decimals(reading.unit), *reading.number);
  return text;
}

void PrintSensors(const SensorValues& values, std::ostream& out) {
  std::size_t nameWidth = 0;
  std::size_t valueWidth = 0;
  std::vector<std::string> shown;
  for (const auto& [name, reading] : values.readings) {
    std::string value = ValueText(reading);
    if (reading.number && !reading.unit.empty()) value += " " + reading.unit;
    nameWidth = std::max(nameWidth, name.size());
    // Widths are measured in bytes, which is never less than the characters Padded counts: "47.0
    // °C" asks for 8 and shows 7, so columns may be wider than needed but still line up.
    valueWidth = std::max(valueWidth, value.size());
    shown.push_back(std::move(value));
  }
  std::size_t i = 0;
  for (const auto& [name, reading] : values.readings) {
    out << Padded(name, nameWidth + 2) << Padded(shown[i++], valueWidth + 1) << " "
        << reading.source << "\n";
  }
}

void PrintSensorsJson(const SensorValues& values, std::ostream& out) {
  Json list = Json::array();
  for (const auto& [name, reading] : values.readings) {
    Json value;  // null: missing
    if (!reading.text.empty()) {
      value = reading.text;
    } else if (reading.number && std::isfinite(*reading.number)) {
      // JSON cannot write NaN or infinity, so those stay null.
      value = JsonNumber(*reading.number);
    }
    list.push_back(
        {{"name", name}, {"label", reading.label}, {"value", value}, {"unit", reading.unit}});
  }
  out << JsonLines(list) << "\n";
}

}  // namespace tevcli
