#include "dashboard/widgets/gauge.h"

#include <algorithm>
#include <cmath>

#include "dashboard/cairo_drawing.h"
#include "dashboard/drawn_inputs.h"

namespace tevcli {

std::vector<ThemeKey> GaugeKeys(std::vector<ThemeKey> own, std::vector<ThemeKey> after) {
  own.insert(own.end(), {{"sensor", KeyType::Sensor, true},
                         {"min", KeyType::Number, false, -1e9, 1e9},
                         {"max", KeyType::Number, false, -1e9, 1e9},
                         {"background", KeyType::Colour}});
  own.insert(own.end(), after.begin(), after.end());
  return own;
}

Gauge ReadGauge(const KeyReader& keys) {
  Gauge g;
  g.sensor = keys.sensor("sensor");
  g.min = keys.number("min", g.min);
  g.max = keys.number("max", g.max);
  if (g.max <= g.min) keys.failTable(keys.what() + " needs min below max");
  g.background = keys.colour("background");
  return g;
}

std::optional<double> CurrentValue(const Gauge& gauge, const SensorValues& values) {
  const SensorReading* reading = values.find(gauge.sensor);
  return reading != nullptr ? reading->number : std::nullopt;
}

std::optional<double> Fraction(const Gauge& gauge, const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return std::clamp((*value - gauge.min) / (gauge.max - gauge.min), 0.0, 1.0);
}

void FillBackground(cairo_t* cr, const Gauge& gauge, double x, double y, double width,
                    double height) {
  if (!gauge.background) return;
  SetColour(cr, *gauge.background);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
}

void AddCurrentValue(const Gauge& gauge, const SensorValues& values, std::string& inputs) {
  AddInputNumber(inputs, CurrentValue(gauge, values));
}

}  // namespace tevcli
