#include "dashboard/widgets/thresholds.h"

#include <algorithm>
#include <cmath>

#include "dashboard/cairo_drawing.h"
#include "pictures/linear_light.h"

namespace tevcli {
namespace {

// The same bound as a gauge's min and max.
constexpr double kFarthestThreshold = 1e9;

// Stops a blended stretch of a gradient gets, so that it follows the
// blend in linear light rather than cairo's straight line in sRGB.
constexpr int kStopsABlend = 16;

// Mixed in linear light, as light mixes: red and green blend through a
// clear yellow, not a muddy dark one.
Rgb Mix(Rgb a, Rgb b, double t) {
  const std::int16_t* linear = SrgbToLinear();
  const std::uint8_t* srgb = LinearToSrgb();
  const auto channel = [&](std::uint8_t x, std::uint8_t y) {
    const double mixed = linear[x] + (linear[y] - linear[x]) * t;
    return srgb[std::clamp(int(std::lround(mixed)), 0, kLinearMax)];
  };
  return Rgb{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

}  // namespace

std::vector<ThemeKey> ThresholdKeys() {
  return {{"thresholds", KeyType::ValueColours, false, -kFarthestThreshold, kFarthestThreshold},
          {"blend", KeyType::Boolean}};
}

Thresholds ReadThresholds(const KeyReader& keys) {
  Thresholds t;
  t.steps = keys.valueColours("thresholds");
  t.blend = keys.boolean("blend", t.blend);
  return t;
}

Rgb ThresholdColour(const Thresholds& thresholds, Rgb base, const std::optional<double>& value) {
  const std::vector<ValueColour>& steps = thresholds.steps;
  if (steps.empty() || !value || !std::isfinite(*value) || *value < steps.front().value) {
    return base;
  }
  // The last threshold at or below the value.
  const auto above =
      std::upper_bound(steps.begin(), steps.end(), *value,
                       [](double v, const ValueColour& step) { return v < step.value; });
  const ValueColour& from = *(above - 1);
  if (!thresholds.blend || above == steps.end()) return from.colour;
  return Mix(from.colour, above->colour, (*value - from.value) / (above->value - from.value));
}

void SetThresholdSource(cairo_t* cr, const Thresholds& thresholds, Rgb base, double min, double max,
                        double top, double bottom, double alpha) {
  if (thresholds.empty()) {
    SetColour(cr, base, alpha);
    return;
  }
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, bottom, 0, top);
  const auto stop = [&](double value, Rgb c) {
    const double offset = std::clamp((value - min) / (max - min), 0.0, 1.0);
    cairo_pattern_add_color_stop_rgba(gradient, offset, c.r / 255.0, c.g / 255.0, c.b / 255.0,
                                      alpha);
  };
  const auto colourAt = [&](double value) { return ThresholdColour(thresholds, base, value); };
  stop(min, colourAt(min));
  const std::vector<ValueColour>& steps = thresholds.steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const double at = steps[i].value;
    if (at <= min || at >= max) continue;
    // Stepped: the colour below and the threshold's own, at one height.
    if (!thresholds.blend || i == 0) stop(at, colourAt(std::nextafter(at, min)));
    if (thresholds.blend && i > 0) {
      const double from = std::max(steps[i - 1].value, min);
      for (int k = 1; k < kStopsABlend; ++k) {
        const double v = from + (at - from) * k / kStopsABlend;
        stop(v, colourAt(v));
      }
    }
    stop(at, steps[i].colour);
  }
  if (thresholds.blend) {
    // The stretch past the last threshold within the range is one colour;
    // a stretch cut by max is blended up to it.
    for (std::size_t i = 1; i < steps.size(); ++i) {
      if (steps[i - 1].value < max && steps[i].value >= max) {
        const double from = std::max(steps[i - 1].value, min);
        for (int k = 1; k < kStopsABlend; ++k) {
          const double v = from + (max - from) * k / kStopsABlend;
          stop(v, colourAt(v));
        }
      }
    }
  }
  stop(max, colourAt(max));
  cairo_set_source(cr, gradient);
  cairo_pattern_destroy(gradient);
}

}  // namespace tevcli
