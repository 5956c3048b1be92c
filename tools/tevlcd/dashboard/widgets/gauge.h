// What the widgets that show one sensor between a least and a most value
// (bar, ring, graph) have in common: their keys, and where a value lies.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "dashboard/theme_keys.h"
#include "dashboard/widgets/thresholds.h"
#include "dashboard/widgets/widget_kind.h"
#include "pictures/rgb_image.h"
#include "sensors/sensor_reading.h"

namespace tevcli {

struct Gauge {
  std::string sensor;
  double min = 0;
  double max = 100;
  std::optional<Rgb> background;  // what is under the value
  Thresholds thresholds;          // the value's colour, when not the widget's
};

// `own` followed by the gauge's keys (sensor, min, max, background,
// thresholds, blend) and `after`.
std::vector<ThemeKey> GaugeKeys(std::vector<ThemeKey> own, std::vector<ThemeKey> after = {});

Gauge ReadGauge(const KeyReader& keys);

// The sensor's value now; nullopt when missing or unknown.
std::optional<double> CurrentValue(const Gauge& gauge, const SensorValues& values);

// The colour the widget draws `value` in.
Rgb GaugeColour(const Widget& w, const Gauge& gauge, const std::optional<double>& value);

// Where a value lies between min and max, from 0 to 1; nullopt when missing.
std::optional<double> Fraction(const Gauge& gauge, const std::optional<double>& value);

// A gauge drawn in a rectangle from the widget's corner (a bar, a graph).
struct GaugeBox {
  double width = 0;
  double height = 0;
  Gauge gauge;
};

// The box's keys (width, height and the gauge's), followed by `after`.
std::vector<ThemeKey> GaugeBoxKeys(std::vector<ThemeKey> after = {});

GaugeBox ReadGaugeBox(const KeyReader& keys);

// Fills the box with the gauge's background, when it has one.
void FillBackground(cairo_t* cr, const Widget& w, const GaugeBox& box);

// The sensor's value now, as the change detection compares it.
void AddCurrentValue(const Gauge& gauge, const SensorValues& values, std::string& inputs);

// The inputs of a kind that draws its gauge's value now (a bar, a ring):
// its Part has the Gauge as `gauge`.
template <class Part>
void CurrentValueInputs(const Widget& w, const SensorValues& values, const History&,
                        std::string& inputs) {
  AddCurrentValue(PartOf<Part>(w).gauge, values, inputs);
}

}  // namespace tevcli
