// A picture that shows byte order and orientation at a glance: eight colour
// bars over the top two thirds, a grey ramp from black (left) to white
// (right) below them, and a red square in the top-left corner.
#pragma once

#include "pictures/rgb_image.h"

namespace tevcli {

// White, yellow, cyan, green, magenta, red, blue, black, left to right.
constexpr int kPatternBarCount = 8;
extern const Rgb kPatternBars[kPatternBarCount];
constexpr Rgb kPatternMarker = {255, 0, 0};

RgbImage DrawTestPattern(int width, int height);

}  // namespace tevcli
