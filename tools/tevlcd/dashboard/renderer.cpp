#include "dashboard/renderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tevcli {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A ring gauge runs clockwise over three quarters of a turn, from lower left
// to lower right.
constexpr double kRingStart = 0.75 * kPi;
constexpr double kRingSweep = 1.5 * kPi;

void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

cairo_surface_t* SurfaceOf(const RgbImage& image) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      const Rgb c = image.at(x, y);
      row[x] = (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Where a value lies between min and max, from 0 to 1; nullopt when missing.
std::optional<double> Fraction(const std::optional<double>& value, const Widget& w) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return std::clamp((*value - w.min) / (w.max - w.min), 0.0, 1.0);
}

std::optional<double> Current(const SensorValues& values, const std::string& sensor) {
  const SensorReading* reading = values.find(sensor);
  return reading != nullptr ? reading->number : std::nullopt;
}

}  // namespace

struct Renderer::Drawing {
  Theme theme;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_surface_t* background = nullptr;
  std::vector<cairo_surface_t*> pictures;  // by widget; null for other kinds
  std::vector<PangoLayout*> layouts;       // by widget; null for other kinds

  ~Drawing() {
    for (PangoLayout* layout : layouts) {
      if (layout != nullptr) g_object_unref(layout);
    }
    for (cairo_surface_t* picture : pictures) cairo_surface_destroy(picture);
    cairo_surface_destroy(background);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }

  void picture(cairo_surface_t* source, double x, double y, double w, double h) const {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / cairo_image_surface_get_width(source),
                h / cairo_image_surface_get_height(source));
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  void text(const Widget& w, PangoLayout* layout, const SensorValues& values) const {
    const std::string shown = Format(w.text, values);
    pango_layout_set_text(layout, shown.c_str(), -1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    double x = w.x;
    if (w.align == Align::Centre) x -= logical.width / 2.0;
    if (w.align == Align::Right) x -= logical.width;
    SetColour(cr, w.color);
    cairo_move_to(cr, x, w.y - logical.height / 2.0);
    pango_cairo_show_layout(cr, layout);
  }

  void bar(const Widget& w, const SensorValues& values) const {
    if (w.background) {
      SetColour(cr, *w.background);
      cairo_rectangle(cr, w.x, w.y, w.width, w.height);
      cairo_fill(cr);
    }
    const auto f = Fraction(Current(values, w.sensor), w);
    if (!f || *f <= 0) return;
    SetColour(cr, w.color);
    if (w.width >= w.height) {
      cairo_rectangle(cr, w.x, w.y, w.width * *f, w.height);
    } else {
      // Upright bars fill from the bottom.
      cairo_rectangle(cr, w.x, w.y + w.height * (1 - *f), w.width, w.height * *f);
    }
    cairo_fill(cr);
  }

  void ring(const Widget& w, const SensorValues& values) const {
    const double r = w.radius - w.thickness / 2;
    cairo_set_line_width(cr, w.thickness);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (w.background) {
      SetColour(cr, *w.background);
      cairo_new_path(cr);
      cairo_arc(cr, w.x, w.y, r, kRingStart, kRingStart + kRingSweep);
      cairo_stroke(cr);
    }
    const auto f = Fraction(Current(values, w.sensor), w);
    if (!f || *f <= 0) return;
    SetColour(cr, w.color);
    cairo_new_path(cr);
    cairo_arc(cr, w.x, w.y, r, kRingStart, kRingStart + kRingSweep * *f);
    cairo_stroke(cr);
  }

  void graph(const Widget& w, const History& history) const {
    if (w.background) {
      SetColour(cr, *w.background);
      cairo_rectangle(cr, w.x, w.y, w.width, w.height);
      cairo_fill(cr);
    }
    const auto& kept = history.of(w.sensor);
    const std::size_t capacity = history.capacity(w.sensor);
    if (kept.empty() || capacity < 2) return;
    // The newest value at the right edge, each older one a step to the left.
    const double step = w.width / double(capacity - 1);
    const double right = w.x + w.width;
    const auto pointAt = [&](std::size_t i, double f) {
      return std::pair<double, double>{right - step * double(kept.size() - 1 - i),
                                       w.y + w.height * (1 - f)};
    };
    cairo_save(cr);
    cairo_rectangle(cr, w.x, w.y, w.width, w.height);
    cairo_clip(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    std::size_t i = 0;
    while (i < kept.size()) {
      // Each run of values without a gap is one line with its area below.
      while (i < kept.size() && !Fraction(kept[i], w)) ++i;
      const std::size_t first = i;
      while (i < kept.size() && Fraction(kept[i], w)) ++i;
      if (i == first) continue;
      cairo_new_path(cr);
      for (std::size_t j = first; j < i; ++j) {
        const auto [px, py] = pointAt(j, *Fraction(kept[j], w));
        cairo_line_to(cr, px, py);
      }
      if (i - first == 1) cairo_rel_line_to(cr, 0.01, 0);
      cairo_path_t* line = cairo_copy_path(cr);
      cairo_line_to(cr, pointAt(i - 1, 0).first, w.y + w.height);
      cairo_line_to(cr, pointAt(first, 0).first, w.y + w.height);
      cairo_close_path(cr);
      SetColour(cr, w.color, 0.25);
      cairo_fill(cr);
      cairo_append_path(cr, line);
      cairo_path_destroy(line);
      SetColour(cr, w.color);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
  }

  void clock(const Widget& w, const std::tm& t) const {
    if (w.background) {
      SetColour(cr, *w.background);
      cairo_new_path(cr);
      cairo_arc(cr, w.x, w.y, w.radius, 0, 2 * kPi);
      cairo_fill(cr);
    }
    SetColour(cr, w.color);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int mark = 0; mark < 12; ++mark) {
      const double a = mark * kPi / 6;
      const double inner = w.radius * (mark % 3 == 0 ? 0.78 : 0.86);
      cairo_set_line_width(cr, w.radius * (mark % 3 == 0 ? 0.05 : 0.025));
      cairo_move_to(cr, w.x + inner * std::sin(a), w.y - inner * std::cos(a));
      cairo_line_to(cr, w.x + 0.94 * w.radius * std::sin(a), w.y - 0.94 * w.radius * std::cos(a));
      cairo_stroke(cr);
    }
    const double minutes = t.tm_min + t.tm_sec / 60.0;
    const double hours = (t.tm_hour % 12) + minutes / 60.0;
    const auto hand = [&](double turn, double length, double width) {
      cairo_set_line_width(cr, w.radius * width);
      cairo_move_to(cr, w.x, w.y);
      cairo_line_to(cr, w.x + w.radius * length * std::sin(turn * 2 * kPi),
                    w.y - w.radius * length * std::cos(turn * 2 * kPi));
      cairo_stroke(cr);
    };
    hand(hours / 12, 0.5, 0.07);
    hand(minutes / 60, 0.75, 0.045);
    if (w.secondHand) hand(t.tm_sec / 60.0, 0.85, 0.015);
  }
};

Renderer::Renderer(const Theme& theme, int width, int height)
    : drawing_(std::make_unique<Drawing>()), frame_(width, height) {
  Drawing& d = *drawing_;
  d.theme = theme;
  d.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  d.cr = cairo_create(d.surface);
  // The canvas keeps its shape: scaled to fit the panel, centred on it.
  const double scale = std::min(width / theme.width, height / theme.height);
  cairo_translate(d.cr, (width - theme.width * scale) / 2, (height - theme.height * scale) / 2);
  cairo_scale(d.cr, scale, scale);
  if (theme.backgroundPicture) d.background = SurfaceOf(*theme.backgroundPicture);

  // The same pixels whatever the desktop's font settings: grey anti-aliasing,
  // no hinting, so that a theme looks on the panel as in its preview.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  for (const Widget& w : theme.widgets) {
    d.pictures.push_back(w.picture ? SurfaceOf(*w.picture) : nullptr);
    PangoLayout* layout = nullptr;
    if (w.kind == Widget::Kind::Text) {
      layout = pango_cairo_create_layout(d.cr);
      pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
      PangoFontDescription* font = pango_font_description_from_string(w.font.c_str());
      pango_font_description_set_absolute_size(font, w.size * PANGO_SCALE);
      pango_layout_set_font_description(layout, font);
      pango_font_description_free(font);
      pango_layout_context_changed(layout);
    }
    d.layouts.push_back(layout);
  }
  cairo_font_options_destroy(options);
}

Renderer::~Renderer() = default;

const RgbImage& Renderer::render(const SensorValues& values, const History& history) {
  return *render(values, history, [] { return false; });
}

const RgbImage* Renderer::render(const SensorValues& values, const History& history,
                                 const std::function<bool()>& giveUp) {
  Drawing& d = *drawing_;
  cairo_t* cr = d.cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  SetColour(cr, d.theme.background);
  cairo_paint(cr);
  cairo_restore(cr);
  if (d.background != nullptr) d.picture(d.background, 0, 0, d.theme.width, d.theme.height);
  for (std::size_t i = 0; i < d.theme.widgets.size(); ++i) {
    if (giveUp()) return nullptr;
    const Widget& w = d.theme.widgets[i];
    switch (w.kind) {
      case Widget::Kind::Text:
        d.text(w, d.layouts[i], values);
        break;
      case Widget::Kind::Bar:
        d.bar(w, values);
        break;
      case Widget::Kind::Ring:
        d.ring(w, values);
        break;
      case Widget::Kind::Graph:
        d.graph(w, history);
        break;
      case Widget::Kind::Picture:
        d.picture(d.pictures[i], w.x, w.y, w.width, w.height);
        break;
      case Widget::Kind::Clock:
        d.clock(w, values.localTime);
        break;
    }
  }
  cairo_surface_flush(d.surface);
  const unsigned char* data = cairo_image_surface_get_data(d.surface);
  const int stride = cairo_image_surface_get_stride(d.surface);
  std::uint8_t* out = frame_.pixels.data();
  for (int y = 0; y < frame_.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < frame_.width; ++x) {
      const std::uint32_t p = row[x];
      *out++ = static_cast<std::uint8_t>(p >> 16);
      *out++ = static_cast<std::uint8_t>(p >> 8);
      *out++ = static_cast<std::uint8_t>(p);
    }
  }
  return &frame_;
}

// Fontconfig itself is not shut down (FcFini): pango's font map hands its
// font matching and sorting to a thread of its own that is never joined,
// and a sort still under way there holds the font caches and the
// configuration, so FcFini would free them under it (and stops the process
// on finding them still held). What fontconfig keeps stays reachable from
// its globals until the process ends, which a leak checker does not report.
void ReleaseFonts() { pango_cairo_font_map_set_default(nullptr); }

}  // namespace tevcli

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps what it read of its configuration for the life of the
// process, partly where the leak checker cannot follow it, and the one way
// to give it back (FcFini) is unsafe beside pango's thread (see above). The
// checker leaves out what fontconfig itself allocated: the tool calls no
// fontconfig function of its own, so that is all fontconfig's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
