// The recent values of the sensors that widgets draw the past of (graphs),
// one a frame, as each kind's row asks for them.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "dashboard/theme.h"
#include "sensors/sensor_reading.h"
#include "sensors/sensor_source.h"

namespace tevcli {

class History {
 public:
  // Keeps as many frames as the longest graph of `theme` spans.
  void follow(const Theme& theme);
  void add(const SensorValues& values);
  // Fills the history of each graphed sensor that has none yet with `past`.
  void prime(const SensorPast& past);
  // Oldest first; a gap where the sensor was missing.
  const std::deque<std::optional<double>>& of(const std::string& sensor) const;
  std::size_t capacity(const std::string& sensor) const;

 private:
  std::map<std::string, std::size_t> capacity_;
  std::map<std::string, std::deque<std::optional<double>>> values_;
};

}  // namespace tevcli
