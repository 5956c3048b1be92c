// Colours that follow a value, for the widgets that show one (text, bar,
// ring, graph): `thresholds`, each a value and the colour the widget takes
// from that value up, and `blend`, which passes smoothly from one
// threshold's colour to the next between their values instead of stepping.
// Below the first threshold, and when the value is missing, the widget
// keeps its `color`.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "dashboard/theme_keys.h"
#include "pictures/rgb_image.h"

namespace tevcli {

struct Thresholds {
  std::vector<ValueColour> steps;  // their values rising
  bool blend = false;

  bool empty() const { return steps.empty(); }
};

// The rows of `thresholds` and `blend`, for a kind's keys.
std::vector<ThemeKey> ThresholdKeys();

Thresholds ReadThresholds(const KeyReader& keys);

// The colour for `value`: `base` when there are no thresholds, below the
// first one, and for a missing or non-finite value.
Rgb ThresholdColour(const Thresholds& thresholds, Rgb base, const std::optional<double>& value);

// Sets the source of `cr` to the colour of each value where a gauge from
// `min` at y = `bottom` to `max` at y = `top` draws it: a vertical gradient
// with the thresholds' colours at their heights (a graph's line and area).
void SetThresholdSource(cairo_t* cr, const Thresholds& thresholds, Rgb base, double min, double max,
                        double top, double bottom, double alpha);

}  // namespace tevcli
