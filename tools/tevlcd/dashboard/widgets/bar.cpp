// The bar widget: a rectangle filled as far as the value lies between min
// and max, from the left, or from the bottom when it stands upright.
#include "dashboard/cairo_drawing.h"
#include "dashboard/widgets/gauge.h"
#include "dashboard/widgets/widget_kind.h"

namespace tevcli {
namespace {

struct Bar {
  double width = 0;
  double height = 0;
  Gauge gauge;
};

std::any Read(const KeyReader& keys, const Theme&) {
  Bar bar;
  bar.width = keys.number("width", 0);
  bar.height = keys.number("height", 0);
  bar.gauge = ReadGauge(keys);
  return bar;
}

void Draw(const Widget& w, const std::any&, const WidgetScene& scene) {
  const Bar& bar = PartOf<Bar>(w);
  cairo_t* cr = scene.cr;
  FillBackground(cr, bar.gauge, w.x, w.y, bar.width, bar.height);
  const auto f = Fraction(bar.gauge, CurrentValue(bar.gauge, scene.values));
  if (!f || *f <= 0) return;
  SetColour(cr, w.color);
  if (bar.width >= bar.height) {
    cairo_rectangle(cr, w.x, w.y, bar.width * *f, bar.height);
  } else {
    // Upright bars fill from the bottom.
    cairo_rectangle(cr, w.x, w.y + bar.height * (1 - *f), bar.width, bar.height * *f);
  }
  cairo_fill(cr);
}

const std::vector<ThemeKey> kKeys =
    GaugeKeys({{"width", KeyType::Number, true, 1, kLargestCanvas},
               {"height", KeyType::Number, true, 1, kLargestCanvas}});

}  // namespace

extern const WidgetKind kBarWidget{"bar",  kKeys, Read, nullptr, Draw, CurrentValueInputs<Bar>,
                                   nullptr};

}  // namespace tevcli
