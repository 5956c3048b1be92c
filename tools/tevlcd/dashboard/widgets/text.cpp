// The text widget: its text laid out by pango, anchored at (x, y) by its
// alignment, the middle of its lines at y, shrunk to fit its box when it
// has one.
#include "dashboard/widgets/text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "dashboard/cairo_drawing.h"
#include "dashboard/drawn_inputs.h"
#include "dashboard/theme.h"

namespace tevcli {

extern const WidgetKind kTextWidget;

namespace {

// The tries at a smaller size before a text that does not fit is drawn as
// it is: a layout does not shrink exactly with its size (rounding, hinted
// spaces), so one try may fall a pixel short.
constexpr int kFittingTries = 4;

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
  t.maxWidth = keys.number("max_width", t.maxWidth);
  t.maxHeight = keys.number("max_height", t.maxHeight);
  if (keys.has("missing")) t.missing = keys.string("missing");
  t.sensor = keys.sensor("sensor");
  t.thresholds = ReadThresholds(keys);
  if (t.sensor.empty()) {
    for (const FormatPiece& piece : t.text.pieces) {
      if (!piece.sensor.empty() && !IsClock(piece.sensor)) {
        t.sensor = piece.sensor;
        break;
      }
    }
  }
  if (!t.thresholds.empty() && t.sensor.empty()) {
    keys.fail("thresholds",
              "thresholds follow a value, and this text shows none; name one with sensor");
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

void SetSize(PangoLayout* layout, int pangoSize) {
  PangoFontDescription* font =
      pango_font_description_copy(pango_layout_get_font_description(layout));
  pango_font_description_set_absolute_size(font, pangoSize);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
}

// Lays `shown` out at the text's size, or smaller until it fits its box;
// `logical` is its extent in pixels.
void LayOut(PangoLayout* layout, const TextWidget& t, const std::string& shown,
            PangoRectangle& logical) {
  const int fullSize = int(t.size * PANGO_SCALE);
  // A frame that had to shrink leaves its smaller size behind.
  if (pango_font_description_get_size(pango_layout_get_font_description(layout)) != fullSize) {
    SetSize(layout, fullSize);
  }
  pango_layout_set_text(layout, shown.c_str(), -1);
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  const auto over = [&t, &logical] {
    double ratio = 1;
    if (t.maxWidth > 0 && logical.width > t.maxWidth) ratio = t.maxWidth / logical.width;
    if (t.maxHeight > 0 && logical.height > t.maxHeight) {
      ratio = std::min(ratio, t.maxHeight / logical.height);
    }
    return ratio;
  };
  int size = fullSize;
  for (int tries = 0; tries < kFittingTries; ++tries) {
    const double ratio = over();
    if (ratio >= 1 || size <= PANGO_SCALE) return;
    // A little below the ratio, so that rounding takes it under the bound.
    size = std::max(PANGO_SCALE, int(size * ratio * 0.995));
    SetSize(layout, size);
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
  }
}

std::string Shown(const TextWidget& t, const SensorValues& values) {
  if (t.missing && AnyMissing(t.text, values)) return *t.missing;
  return Format(t.text, values);
}

Rgb Colour(const Widget& w, const TextWidget& t, const SensorValues& values) {
  if (t.thresholds.empty()) return w.color;
  const SensorReading* reading = values.find(t.sensor);
  return ThresholdColour(t.thresholds, w.color,
                         reading != nullptr ? reading->number : std::nullopt);
}

void Draw(const Widget& w, const std::any& prepared, const WidgetScene& scene) {
  const TextWidget& t = PartOf<TextWidget>(w);
  PangoLayout* layout = std::any_cast<const SharedLayout&>(prepared).get();
  PangoRectangle logical;
  LayOut(layout, t, Shown(t, scene.values), logical);
  double x = w.x;
  if (t.align == Align::Centre) x -= logical.width / 2.0;
  if (t.align == Align::Right) x -= logical.width;
  SetColour(scene.cr, Colour(w, t, scene.values));
  cairo_move_to(scene.cr, x, w.y - logical.height / 2.0);
  pango_cairo_show_layout(scene.cr, layout);
}

// The text as it shows, and its colour when a value picks it.
void Inputs(const Widget& w, const SensorValues& values, const History&, std::string& inputs) {
  const TextWidget& t = PartOf<TextWidget>(w);
  const std::string shown = Shown(t, values);
  inputs += std::to_string(shown.size()) + ':' + shown;
  if (!t.thresholds.empty()) {
    const Rgb c = Colour(w, t, values);
    inputs += {'#', char(c.r), char(c.g), char(c.b)};
  }
}

std::vector<ThemeKey> Keys() {
  std::vector<ThemeKey> keys = {
      {"text", KeyType::Text, true},
      {"font", KeyType::String},
      // At most the canvas's height.
      {"size", KeyType::Number, false, 1, kLargestCanvas},
      {"align", KeyType::String},
      {"max_width", KeyType::Number, false, 1, kLargestCanvas},
      {"max_height", KeyType::Number, false, 1, kLargestCanvas},
      {"missing", KeyType::String},
      {"sensor", KeyType::Sensor},
  };
  const std::vector<ThemeKey> thresholds = ThresholdKeys();
  keys.insert(keys.end(), thresholds.begin(), thresholds.end());
  return keys;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The family fontconfig gives for `wanted` when it is none of the
// `families` it names; empty when it is one, or when they hold a generic
// family (sans, serif, monospace), which fontconfig always fills.
std::string FamilyInPlaceOf(PangoContext* context, PangoFontDescription* wanted,
                            const std::string& families) {
  std::vector<std::string> names;
  for (std::string list = families; !list.empty();) {
    const std::size_t comma = list.find(',');
    std::string name = list.substr(0, comma);
    list = comma == std::string::npos ? "" : list.substr(comma + 1);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) names.push_back(Lower(name));
  }
  std::string drawnIn;
  static const std::set<std::string> kGeneric = {"sans", "sans-serif", "serif",   "monospace",
                                                 "mono", "system-ui",  "cursive", "fantasy"};
  const bool generic = std::any_of(names.begin(), names.end(),
                                   [](const std::string& n) { return kGeneric.count(n) > 0; });
  if (!names.empty() && !generic) {
    if (PangoFont* loaded = pango_context_load_font(context, wanted)) {
      PangoFontDescription* got = pango_font_describe(loaded);
      const char* family = pango_font_description_get_family(got);
      const std::string found = family != nullptr ? family : "";
      if (std::find(names.begin(), names.end(), Lower(found)) == names.end()) {
        drawnIn = found.empty() ? "another font" : found;
      }
      pango_font_description_free(got);
      g_object_unref(loaded);
    }
  }
  return drawnIn;
}

}  // namespace

std::vector<std::string> FontWarnings(const Theme& theme) {
  std::vector<std::string> warnings;
  std::set<std::string> checked;
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  for (const Widget& w : theme.widgets) {
    if (w.kind != &kTextWidget) continue;
    // Named by its families alone: "Foo Bold" and "Foo" are one font.
    PangoFontDescription* wanted =
        pango_font_description_from_string(PartOf<TextWidget>(w).font.c_str());
    const char* families = pango_font_description_get_family(wanted);
    const std::string family = families != nullptr ? families : "";
    if (checked.insert(family).second) {
      const std::string drawnIn = FamilyInPlaceOf(context, wanted, family);
      if (!drawnIn.empty()) {
        warnings.push_back("the font '" + family + "' is not installed; its texts are drawn in " +
                           drawnIn);
      }
    }
    pango_font_description_free(wanted);
  }
  g_object_unref(context);
  return warnings;
}

extern const WidgetKind kTextWidget{"text", Keys(), Read, Prepare, Draw, Inputs, nullptr};

}  // namespace tevcli
