// Brightness, done in software: the panel takes no command for it, so the
// colour values themselves are scaled before they are sent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pictures/rgb_image.h"

namespace tevcli {

constexpr double kFullBrightness = 100;  // percent: the pixels as they are

// Each of the `size` colour values times `percent` / 100 (0 to 100),
// rounded to the nearest whole value.
void ScaleBrightness(std::uint8_t* values, std::size_t size, double percent);
void ScaleBrightness(RgbImage& image, double percent);

}  // namespace tevcli
