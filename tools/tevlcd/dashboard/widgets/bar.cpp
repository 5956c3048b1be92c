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
  if (bar.gauge.background) {
    SetColour(cr, *bar.gauge.background);
    cairo_rectangle(cr, w.x, w.y, bar.width, bar.height);
    cairo_fill(cr);
  }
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

void Inputs(const Widget& w, const SensorValues& values, const History&, std::string& inputs) {
  AddCurrentValue(PartOf<Bar>(w).gauge, values, inputs);
}

}  // namespace

extern const WidgetKind kBarWidget{
    "bar",
    GaugeKeys({{"width", KeyType::Number, true, 1, kLargestCanvas},
               {"height", KeyType::Number, true, 1, kLargestCanvas}}),
    Read,
    nullptr,
    Draw,
    Inputs,
    nullptr};

}  // namespace tevcli
