// The ring widget: an arc of three quarters of a turn around (x, y),
// drawn clockwise from lower left as far as the value lies between min and
// max.
#include <cmath>

#include "dashboard/cairo_drawing.h"
#include "dashboard/widgets/gauge.h"
#include "dashboard/widgets/widget_kind.h"

namespace tevcli {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRingStart = 0.75 * kPi;
constexpr double kRingSweep = 1.5 * kPi;

struct Ring {
  double radius = 0;
  double thickness = 0;
  Gauge gauge;
};

std::any Read(const KeyReader& keys, const Theme&) {
  Ring ring;
  ring.radius = keys.number("radius", 0);
  ring.thickness = keys.number("thickness", ring.radius / 5, 1, ring.radius);
  ring.gauge = ReadGauge(keys);
  return ring;
}

void Draw(const Widget& w, const std::any&, const WidgetScene& scene) {
  const Ring& ring = PartOf<Ring>(w);
  cairo_t* cr = scene.cr;
  const double r = ring.radius - ring.thickness / 2;
  cairo_set_line_width(cr, ring.thickness);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (ring.gauge.background) {
    SetColour(cr, *ring.gauge.background);
    cairo_new_path(cr);
    cairo_arc(cr, w.x, w.y, r, kRingStart, kRingStart + kRingSweep);
    cairo_stroke(cr);
  }
  const auto value = CurrentValue(ring.gauge, scene.values);
  const auto f = Fraction(ring.gauge, value);
  if (!f || *f <= 0) return;
  SetColour(cr, GaugeColour(w, ring.gauge, value));
  cairo_new_path(cr);
  cairo_arc(cr, w.x, w.y, r, kRingStart, kRingStart + kRingSweep * *f);
  cairo_stroke(cr);
}

const std::vector<ThemeKey> kKeys =
    GaugeKeys({{"radius", KeyType::Number, true, 1, kLargestCanvas},
               // At most the radius.
               {"thickness", KeyType::Number, false, 1, kLargestCanvas}});

}  // namespace

extern const WidgetKind kRingWidget{"ring", kKeys, Read, nullptr, Draw, CurrentValueInputs<Ring>,
                                    nullptr};

}  // namespace tevcli
