// An 8-bit RGB picture, three bytes a pixel, red first, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tevcli {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  RgbImage() = default;
  RgbImage(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(std::size_t(w) * h * 3) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) set(x, y, fill);
    }
  }

  // Widening y first keeps the multiplication out of int. In a picture 4 wide, pixel (1, 2) starts
  // at byte (2 * 4 + 1) * 3 = 27. Nothing checks the coordinates here or in at() and set():
  // callers keep x below width and y below height, neither negative.
  std::size_t offset(int x, int y) const { return (std::size_t(y) * width + x) * 3; }
  Rgb at(int x, int y) const {
    const std::size_t i = offset(x, y);
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
  void set(int x, int y, Rgb c) {
    const std::size_t i = offset(x, y);
    pixels[i] = c.r;
    pixels[i + 1] = c.g;
    pixels[i + 2] = c.b;
  }
};

}  // namespace tevcli
