/*
 * Prints a set of sensor values as aligned columns or as a JSON array, in the order of the map's
 * names. The columns take two passes, one to build the value texts and find the widest, one to pad
 * and print. Both forms let a reading's text win over its number.
 */
#include "sensors/sensor_listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tevcli {
namespace {

int Decimals(const std::string& unit) {
  if (unit == "V") return 3;
  if (unit == "RPM") return 0;
  return 1;
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Quotes, backslashes and control characters are what JSON requires to be escaped; UTF-8 bytes
    // pass through unchanged.
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string Padded(const std::string& text, std::size_t width) {
  // Columns count characters, not bytes: "°" is two bytes of UTF-8.
  std::size_t shown = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so "47.0 °C" is 7
  // wide although it has 8 bytes.
  for (const char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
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
    // Widths here are in bytes, never less than the character count, so a column may come out
    // slightly wide but stays aligned.
    nameWidth = std::max(nameWidth, name.size());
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
  out << "[";
  const char* separator = "\n";
  for (const auto& [name, reading] : values.readings) {
    std::string value = "null";
    if (!reading.text.empty()) {
      // JSON has no notation for infinity or NaN, so a number that is not finite is left as null.
      value = JsonString(reading.text);
    } else if (reading.number && std::isfinite(*reading.number)) {
      char text[64];
      std::snprintf(text, sizeof text, "%.10g", *reading.number);
      value = text;
    }
    out << separator << "  {\"name\": " << JsonString(name)
        << ", \"label\": " << JsonString(reading.label) << ", \"value\": " << value
        << ", \"unit\": " << JsonString(reading.unit) << "}";
    // The comma goes before each element after the first, so none trails and an empty map gives a
    // valid empty array.
    separator = ",\n";
  }
  out << "\n]\n";
}

}  // namespace tevcli
