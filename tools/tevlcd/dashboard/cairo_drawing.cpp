/*
 * Carries colours and pictures over to cairo: 8-bit channels become cairo's 0 to 1 range, an
 * RgbImage becomes a shared surface, and a surface is painted scaled into a rectangle.
 */
#include "dashboard/cairo_drawing.h"

#include <cstdint>

namespace tevcli {

void SetColour(cairo_t* cr, Rgb c, double alpha) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

SharedSurface SurfaceOf(const RgbImage& image) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      const Rgb c = image.at(x, y);
      // RGB24 keeps a pixel in a native-endian 32-bit word with the top byte unused, so (255, 128,
      // 0) is stored as 0x00FF8000.
      row[x] = (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
    }
  }
  cairo_surface_mark_dirty(surface);
  return SharedSurface(surface, cairo_surface_destroy);
}

void PaintSurface(cairo_t* cr, cairo_surface_t* source, double x, double y, double width,
                  double height) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, width / cairo_image_surface_get_width(source),
              height / cairo_image_surface_get_height(source));
  cairo_set_source_surface(cr, source, 0, 0);
  // The filter belongs to the source pattern, so it is set after cairo_set_source_surface has made
  // that pattern.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace tevcli
