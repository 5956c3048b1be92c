/*
 * Scales colour values through a table of all 256 results, so the rounding is done once a value,
 * not once a byte.
 */
#include "pictures/brightness.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tevcli {

void ScaleBrightness(std::uint8_t* values, std::size_t size, double percent) {
  if (percent >= kFullBrightness) return;
  // A negative percent counts as 0. At 50, 255 gives 127.5, stored as 128.
  const double factor = std::max(0.0, percent) / kFullBrightness;
  std::array<std::uint8_t, 256> scaled;
  for (int v = 0; v < 256; ++v) scaled[v] = static_cast<std::uint8_t>(std::lround(v * factor));
  for (std::size_t i = 0; i < size; ++i) values[i] = scaled[values[i]];
}

void ScaleBrightness(RgbImage& image, double percent) {
  ScaleBrightness(image.pixels.data(), image.pixels.size(), percent);
}

}  // namespace tevcli
