// Turning a picture and fitting it to the panel's width and height.
#pragma once

#include <string>

#include "pictures/rgb_image.h"

namespace tevcli {

enum class FitMode {
  Contain,  // the whole picture, scaled to fit, centred on the background
  Cover,    // the panel filled, the picture scaled to cover it and cropped about its centre
  Stretch,  // the picture scaled to the panel's width and height, whatever its shape
};

// Turns the picture clockwise by 0, 90, 180 or 270 degrees.
RgbImage Rotate(const RgbImage& image, int degrees);

// A picture of exactly width x height. Where no scaling is needed the pixels
// are copied unchanged; otherwise they are resampled.
RgbImage Fit(const RgbImage& image, int width, int height, FitMode mode, Rgb background);

}  // namespace tevcli
