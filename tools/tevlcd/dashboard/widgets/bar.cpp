// The bar widget: a rectangle filled as far as the value lies between min
// and max, from the left, or from the bottom when it stands upright.
#include "dashboard/cairo_drawing.h"
#include "dashboard/widgets/gauge.h"
#include "dashboard/widgets/widget_kind.h"

namespace tevcli {
namespace {

std::any Read(const KeyReader& keys, const Theme&) { return ReadGaugeBox(keys); }

void Draw(const Widget& w, const std::any&, const WidgetScene& scene) {
  const GaugeBox& bar = PartOf<GaugeBox>(w);
  cairo_t* cr = scene.cr;
  FillBackground(cr, w, bar);
  const auto value = CurrentValue(bar.gauge, scene.values);
  const auto f = Fraction(bar.gauge, value);
  if (!f || *f <= 0) return;
  SetColour(cr, GaugeColour(w, bar.gauge, value));
  if (bar.width >= bar.height) {
    cairo_rectangle(cr, w.x, w.y, bar.width * *f, bar.height);
  } else {
    // Upright bars fill from the bottom.
    cairo_rectangle(cr, w.x, w.y + bar.height * (1 - *f), bar.width, bar.height * *f);
  }
  cairo_fill(cr);
}

}  // namespace

extern const WidgetKind kBarWidget{
    "bar", GaugeBoxKeys(), Read, nullptr, Draw, CurrentValueInputs<GaugeBox>, nullptr};

}  // namespace tevcli
