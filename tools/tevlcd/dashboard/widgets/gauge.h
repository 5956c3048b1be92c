// What the widgets that show one sensor between a least and a most value
// (bar, ring, graph) have in common: their keys, and where a value lies.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dashboard/theme_keys.h"
#include "pictures/rgb_image.h"
#include "sensors/sensor_reading.h"

namespace tevcli {

struct Gauge {
  std::string sensor;
  double min = 0;
  double max = 100;
  std::optional<Rgb> background;  // what is under the value
};

// `own` followed by the gauge's keys (sensor, min, max, background) and `after`.
std::vector<ThemeKey> GaugeKeys(std::vector<ThemeKey> own, std::vector<ThemeKey> after = {});

Gauge ReadGauge(const KeyReader& keys);

// The sensor's value now; nullopt when missing or unknown.
std::optional<double> CurrentValue(const Gauge& gauge, const SensorValues& values);

// Where a value lies between min and max, from 0 to 1; nullopt when missing.
std::optional<double> Fraction(const Gauge& gauge, const std::optional<double>& value);

// The sensor's value now, as the change detection compares it.
void AddCurrentValue(const Gauge& gauge, const SensorValues& values, std::string& inputs);

}  // namespace tevcli
