#include "pictures/test_pattern.h"

#include <algorithm>

namespace tevcli {

const Rgb kPatternBars[kPatternBarCount] = {
    {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0},
};

RgbImage DrawTestPattern(int width, int height) {
  RgbImage image(width, height);
  const int barsHeight = height * 2 / 3;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (y < barsHeight) {
        image.set(x, y, kPatternBars[x * kPatternBarCount / width]);
      } else {
        const auto grey = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 255);
        image.set(x, y, {grey, grey, grey});
      }
    }
  }
  // Red on the white bar: a panel that swaps red and blue shows it blue, and a
  // panel that mirrors or rotates the picture shows it in another corner.
  const int side = std::max(1, std::min(width, height) / 8);
  for (int y = 0; y < std::min(side, height); ++y) {
    for (int x = 0; x < std::min(side, width); ++x) image.set(x, y, kPatternMarker);
  }
  return image;
}

}  // namespace tevcli
