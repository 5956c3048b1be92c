// The text widget: its text laid out by pango, anchored at (x, y) by its
// alignment, the middle of its lines at y.
#include "dashboard/widgets/text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

#include "dashboard/cairo_drawing.h"
#include "dashboard/drawn_inputs.h"
#include "dashboard/theme.h"

namespace tevcli {
namespace {

std::any Read(const KeyReader& keys, const Theme& theme) {
  TextWidget t;
  t.text = keys.text("text");
  t.font = keys.string("font", t.font);
  // A letter taller than the canvas shows nothing more, and each one drawn
  // costs its size squared in memory.
  t.size = keys.number("size", std::min(t.size, theme.height), 1, theme.height);
  const std::string align = keys.string("align");
  if (align == "center" || align == "centre") {
    t.align = Align::Centre;
  } else if (align == "right") {
    t.align = Align::Right;
  } else if (!align.empty() && align != "left") {
    keys.fail("align", "align must be left, center or right");
  }
  return t;
}

using SharedLayout = std::shared_ptr<PangoLayout>;

std::any Prepare(const Widget& w, cairo_t* cr) {
  const TextWidget& t = PartOf<TextWidget>(w);
  // The same pixels whatever the desktop's font settings: grey
  // anti-aliasing, no hinting, so that a theme looks on the panel as in its
  // preview.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  const SharedLayout layout(pango_cairo_create_layout(cr), g_object_unref);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
  cairo_font_options_destroy(options);
  PangoFontDescription* font = pango_font_description_from_string(t.font.c_str());
  pango_font_description_set_absolute_size(font, t.size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_context_changed(layout.get());
  return layout;
}

void Draw(const Widget& w, const std::any& prepared, const WidgetScene& scene) {
  const TextWidget& t = PartOf<TextWidget>(w);
  PangoLayout* layout = std::any_cast<const SharedLayout&>(prepared).get();
  const std::string shown = Format(t.text, scene.values);
  pango_layout_set_text(layout, shown.c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  double x = w.x;
  if (t.align == Align::Centre) x -= logical.width / 2.0;
  if (t.align == Align::Right) x -= logical.width;
  SetColour(scene.cr, w.color);
  cairo_move_to(scene.cr, x, w.y - logical.height / 2.0);
  pango_cairo_show_layout(scene.cr, layout);
}

// The text as it shows.
void Inputs(const Widget& w, const SensorValues& values, const History&, std::string& inputs) {
  const std::string shown = Format(PartOf<TextWidget>(w).text, values);
  inputs += std::to_string(shown.size()) + ':' + shown;
}

const std::vector<ThemeKey> kKeys = {
    {"text", KeyType::Text, true},
    {"font", KeyType::String},
    // At most the canvas's height.
    {"size", KeyType::Number, false, 1, kLargestCanvas},
    {"align", KeyType::String},
};

}  // namespace

extern const WidgetKind kTextWidget{"text", kKeys, Read, Prepare, Draw, Inputs, nullptr};

}  // namespace tevcli
