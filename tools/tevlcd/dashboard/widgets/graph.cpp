// The graph widget: the sensor's recent values as a line with its area
// below, the newest at the right edge, a gap where a value was missing;
// with thresholds, each height in the colour of its value.
#include <utility>

#include "dashboard/cairo_drawing.h"
#include "dashboard/drawn_inputs.h"
#include "dashboard/history.h"
#include "dashboard/widgets/gauge.h"
#include "dashboard/widgets/widget_kind.h"

namespace tevcli {
namespace {

constexpr double kLongestHistory = 3600;  // seconds

struct Graph {
  GaugeBox box;
  double seconds = 60;  // the span of history shown
};

std::any Read(const KeyReader& keys, const Theme&) {
  Graph graph;
  graph.box = ReadGaugeBox(keys);
  graph.seconds = keys.number("seconds", graph.seconds);
  return graph;
}

void Draw(const Widget& w, const std::any&, const WidgetScene& scene) {
  const GaugeBox& g = PartOf<Graph>(w).box;
  cairo_t* cr = scene.cr;
  FillBackground(cr, w, g);
  const auto& kept = scene.history.of(g.gauge.sensor);
  const std::size_t capacity = scene.history.capacity(g.gauge.sensor);
  if (kept.empty() || capacity < 2) return;
  const auto fraction = [&g](const std::optional<double>& value) {
    return Fraction(g.gauge, value);
  };
  // The newest value at the right edge, each older one a step to the left.
  const double step = g.width / double(capacity - 1);
  const double right = w.x + g.width;
  const auto pointAt = [&](std::size_t i, double f) {
    return std::pair<double, double>{right - step * double(kept.size() - 1 - i),
                                     w.y + g.height * (1 - f)};
  };
  cairo_save(cr);
  cairo_rectangle(cr, w.x, w.y, g.width, g.height);
  cairo_clip(cr);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  std::size_t i = 0;
  while (i < kept.size()) {
    // Each run of values without a gap is one line with its area below.
    while (i < kept.size() && !fraction(kept[i])) ++i;
    const std::size_t first = i;
    while (i < kept.size() && fraction(kept[i])) ++i;
    if (i == first) continue;
    cairo_new_path(cr);
    for (std::size_t j = first; j < i; ++j) {
      const auto [px, py] = pointAt(j, *fraction(kept[j]));
      cairo_line_to(cr, px, py);
    }
    if (i - first == 1) cairo_rel_line_to(cr, 0.01, 0);
    cairo_path_t* line = cairo_copy_path(cr);
    cairo_line_to(cr, pointAt(i - 1, 0).first, w.y + g.height);
    cairo_line_to(cr, pointAt(first, 0).first, w.y + g.height);
    cairo_close_path(cr);
    // Each part of the line in the colour of the values it stands for.
    const Thresholds& t = g.gauge.thresholds;
    SetThresholdSource(cr, t, w.color, g.gauge.min, g.gauge.max, w.y, w.y + g.height, 0.25);
    cairo_fill(cr);
    cairo_append_path(cr, line);
    cairo_path_destroy(line);
    SetThresholdSource(cr, t, w.color, g.gauge.min, g.gauge.max, w.y, w.y + g.height, 1.0);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// The values it keeps, gaps and all.
void Inputs(const Widget& w, const SensorValues&, const History& history, std::string& inputs) {
  const auto& kept = history.of(PartOf<Graph>(w).box.gauge.sensor);
  inputs += std::to_string(kept.size()) + ':';
  for (const std::optional<double>& value : kept) AddInputNumber(inputs, value);
}

HistorySpan Span(const Widget& w) {
  const Graph& g = PartOf<Graph>(w);
  return HistorySpan{g.box.gauge.sensor, g.seconds};
}

const std::vector<ThemeKey> kKeys =
    GaugeBoxKeys({{"seconds", KeyType::Number, false, 1, kLongestHistory}});

}  // namespace

extern const WidgetKind kGraphWidget{"graph", kKeys, Read, nullptr, Draw, Inputs, Span};

}  // namespace tevcli
