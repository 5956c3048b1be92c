/*
 * Turns a theme's keys into a Gauge or GaugeBox, then maps a sensor's reading onto it. The key
 * lists and the readers must name the same keys, since a widget's list is checked before its
 * reader runs. At draw time CurrentValue feeds both Fraction, for the extent, and GaugeColour, for
 * the colour.
 */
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
  const std::vector<ThemeKey> thresholds = ThresholdKeys();
  own.insert(own.end(), thresholds.begin(), thresholds.end());
  own.insert(own.end(), after.begin(), after.end());
  return own;
}

Gauge ReadGauge(const KeyReader& keys) {
  Gauge g;
  g.sensor = keys.sensor("sensor");
  g.min = keys.number("min", g.min);
  g.max = keys.number("max", g.max);
  // Equal bounds are refused too, because Fraction divides by max - min. The defaults count: min =
  // 100 alone meets the default max of 100.
  if (g.max <= g.min) keys.failTable(keys.what() + " needs min below max");
  g.background = keys.colour("background");
  g.thresholds = ReadThresholds(keys);
  return g;
}

std::optional<double> CurrentValue(const Gauge& gauge, const SensorValues& values) {
  const SensorReading* reading = values.find(gauge.sensor);
  return reading != nullptr ? reading->number : std::nullopt;
}

Rgb GaugeColour(const Widget& w, const Gauge& gauge, const std::optional<double>& value) {
  return ThresholdColour(gauge.thresholds, w.color, value);
}

std::optional<double> Fraction(const Gauge& gauge, const std::optional<double>& value) {
  // NaN would pass through the clamp below, and an infinity would look like a real reading at one
  // end.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  // With min 20 and max 80, 35 gives 15 / 60 = 0.25, and 95 gives 1.25, held to 1.
  return std::clamp((*value - gauge.min) / (gauge.max - gauge.min), 0.0, 1.0);
}

std::vector<ThemeKey> GaugeBoxKeys(std::vector<ThemeKey> after) {
  return GaugeKeys({{"width", KeyType::Number, true, 1, kLargestCanvas},
                    {"height", KeyType::Number, true, 1, kLargestCanvas}},
                   std::move(after));
}

GaugeBox ReadGaugeBox(const KeyReader& keys) {
  GaugeBox box;
  // The 0 is no real default: GaugeBoxKeys marks width and height as required.
  box.width = keys.number("width", 0);
  box.height = keys.number("height", 0);
  box.gauge = ReadGauge(keys);
  return box;
}

void FillBackground(cairo_t* cr, const Widget& w, const GaugeBox& box) {
  if (!box.gauge.background) return;
  SetColour(cr, *box.gauge.background);
  cairo_rectangle(cr, w.x, w.y, box.width, box.height);
  cairo_fill(cr);
}

void AddCurrentValue(const Gauge& gauge, const SensorValues& values, std::string& inputs) {
  // Unclamped, since two values above max share a fraction but may differ in threshold colour.
  AddInputNumber(inputs, CurrentValue(gauge, values));
}

}  // namespace tevcli
