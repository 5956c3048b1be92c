// What the renderer and the widgets share to draw with cairo.
#pragma once

#include <cairo.h>

#include <memory>

#include "pictures/rgb_image.h"

namespace tevcli {

void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0);

// A cairo surface, released with its last holder.
using SharedSurface = std::shared_ptr<cairo_surface_t>;

// The picture as a surface cairo draws from.
SharedSurface SurfaceOf(const RgbImage& image);

// Paints `source` into the rectangle at (x, y), scaled to fill it.
void PaintSurface(cairo_t* cr, cairo_surface_t* source, double x, double y, double width,
                  double height);

}  // namespace tevcli
