// One value a theme can show, and the set of them read at one moment.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>

namespace tevcli {

struct SensorReading {
  std::string label;   // what the source calls it: "Package id 0", "/home", ...
  std::string unit;    // "°C", "%", "RPM", "V", "W", "MiB", "GiB", "KiB/s"; empty for text
  std::string source;  // where it comes from: "libsensors coretemp-isa-0000", "/proc/stat", ...
  // A number, or for the time and the date their text; neither when the
  // source could not be read this time.
  std::optional<double> number;
  std::string text;
  // The last good value of a source that has failed since (a command, a
  // file): drawn dimmed.
  bool stale = false;

  bool missing() const { return !number && text.empty(); }
};

// Names in the order a person reads them: "cpu.core2.load" before
// "cpu.core10.load".
struct NameOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
      if (IsDigit(a[i]) && IsDigit(b[j])) {
        const std::size_t iEnd = a.find_first_not_of("0123456789", i);
        const std::size_t jEnd = b.find_first_not_of("0123456789", j);
        const std::string x = a.substr(i, iEnd - i), y = b.substr(j, jEnd - j);
        if (x.size() != y.size()) return x.size() < y.size();
        if (x != y) return x < y;
        i = iEnd == std::string::npos ? a.size() : iEnd;
        j = jEnd == std::string::npos ? b.size() : jEnd;
      } else {
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
      }
    }
    return a.size() - i < b.size() - j;
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
};

using SensorMap = std::map<std::string, SensorReading, NameOrder>;

struct SensorValues {
  SensorMap readings;      // by name: "cpu.temp", "mem.used_percent", ...
  std::tm localTime = {};  // the moment they were read, in local time
  // False while some source has given nothing yet: a name not among the
  // readings may still come.
  bool complete = true;

  // Null when there is no sensor of that name.
  const SensorReading* find(const std::string& name) const {
    const auto it = readings.find(name);
    return it == readings.end() ? nullptr : &it->second;
  }
};

}  // namespace tevcli
