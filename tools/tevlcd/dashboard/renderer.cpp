#include "dashboard/renderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <any>
#include <vector>

#include "dashboard/cairo_drawing.h"
#include "dashboard/drawn_inputs.h"

namespace tevcli {
namespace {

// How much of a widget that shows a stale value is drawn over what is below it.
constexpr double kStaleAlpha = 0.45;

}  // namespace

struct Renderer::Drawing {
  Theme theme;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  SharedSurface background;
  std::vector<std::any> prepared;  // by widget: what its kind keeps for drawing it

  ~Drawing() {
    // What the widgets keep (a text's layout) goes before the context it was made on.
    prepared.clear();
    background.reset();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

Renderer::Renderer(const Theme& theme, int panelWidth, int panelHeight, int rotate)
    : drawing_(std::make_unique<Drawing>()), rotate_(rotate), frame_(panelWidth, panelHeight) {
  const bool quarter = rotate % 180 == 90;
  const int width = quarter ? panelHeight : panelWidth;
  const int height = quarter ? panelWidth : panelHeight;
  Drawing& d = *drawing_;
  d.theme = theme;
  d.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  d.cr = cairo_create(d.surface);
  // The canvas keeps its shape: scaled to fit the panel, centred on it.
  const double scale = std::min(width / theme.width, height / theme.height);
  cairo_translate(d.cr, (width - theme.width * scale) / 2, (height - theme.height * scale) / 2);
  cairo_scale(d.cr, scale, scale);
  if (theme.backgroundPicture.image) d.background = SurfaceOf(*theme.backgroundPicture.image);
  for (const Widget& w : theme.widgets) {
    d.prepared.push_back(w.kind->prepare != nullptr ? w.kind->prepare(w, d.cr) : std::any());
  }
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
  if (d.background) {
    const BoxPlace& at = d.theme.backgroundPicture.place;
    PaintSurface(cr, d.background.get(), at.x, at.y, at.width, at.height);
  }
  const WidgetScene scene{cr, values, history};
  for (std::size_t i = 0; i < d.theme.widgets.size(); ++i) {
    if (giveUp()) return nullptr;
    const Widget& w = d.theme.widgets[i];
    const bool stale = ShowsStale(w, values);
    if (stale) cairo_push_group(cr);
    w.kind->draw(w, d.prepared[i], scene);
    if (stale) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, kStaleAlpha);
    }
  }
  cairo_surface_flush(d.surface);
  const unsigned char* data = cairo_image_surface_get_data(d.surface);
  const int stride = cairo_image_surface_get_stride(d.surface);
  // The pixels go straight to where the turn puts them: the seen row y
  // starts at `first` on the panel, and each pixel after it is `step`
  // bytes on (a column down or up for a quarter turn).
  const int seenWidth = cairo_image_surface_get_width(d.surface);
  const int seenHeight = cairo_image_surface_get_height(d.surface);
  const std::ptrdiff_t panelRow = std::ptrdiff_t(frame_.width) * 3;
  std::uint8_t* const pixels = frame_.pixels.data();
  for (int y = 0; y < seenHeight; ++y) {
    std::uint8_t* out = nullptr;
    std::ptrdiff_t step = 3;
    switch (rotate_) {
      case 90:
        out = pixels + frame_.offset(seenHeight - 1 - y, 0);
        step = panelRow;
        break;
      case 180:
        out = pixels + frame_.offset(seenWidth - 1, seenHeight - 1 - y);
        step = -3;
        break;
      case 270:
        out = pixels + frame_.offset(y, seenWidth - 1);
        step = -panelRow;
        break;
      default:
        out = pixels + frame_.offset(0, y);
        break;
    }
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < seenWidth; ++x) {
      const std::uint32_t p = row[x];
      out[0] = static_cast<std::uint8_t>(p >> 16);
      out[1] = static_cast<std::uint8_t>(p >> 8);
      out[2] = static_cast<std::uint8_t>(p);
      // Not past the last pixel: the pointer stays within the frame.
      if (x + 1 < seenWidth) out += step;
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
