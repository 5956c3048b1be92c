#include "pictures/image_fit.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>

namespace tevcli {
namespace {

// The `w` x `h` region of `image` at (x, y), resampled to `outW` x `outH`.
RgbImage Resample(const RgbImage& image, int x, int y, int w, int h, int outW, int outH) {
  RgbImage out(outW, outH);
  const std::uint8_t* region = image.pixels.data() + image.offset(x, y);
  if (w == outW && h == outH) {
    for (int row = 0; row < h; ++row) {
      std::copy_n(region + std::size_t(row) * image.width * 3, std::size_t(w) * 3,
                  out.pixels.data() + out.offset(0, row));
    }
    return out;
  }
  stbir_resize_uint8_srgb(region, w, h, image.width * 3, out.pixels.data(), outW, outH, outW * 3, 3,
                          STBIR_ALPHA_CHANNEL_NONE, 0);
  return out;
}

int RoundedScale(int length, double scale, int limit) {
  return std::clamp(static_cast<int>(std::lround(length * scale)), 1, limit);
}

}  // namespace

RgbImage Rotate(const RgbImage& image, int degrees) {
  const int w = image.width;
  const int h = image.height;
  switch (((degrees % 360) + 360) % 360) {
    case 90: {
      RgbImage out(h, w);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) out.set(h - 1 - y, x, image.at(x, y));
      }
      return out;
    }
    case 180: {
      RgbImage out(w, h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) out.set(w - 1 - x, h - 1 - y, image.at(x, y));
      }
      return out;
    }
    case 270: {
      RgbImage out(h, w);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) out.set(y, w - 1 - x, image.at(x, y));
      }
      return out;
    }
    default:
      return image;
  }
}

RgbImage Fit(const RgbImage& image, int width, int height, FitMode mode, Rgb background) {
  const int w = image.width;
  const int h = image.height;
  switch (mode) {
    case FitMode::Stretch:
      return Resample(image, 0, 0, w, h, width, height);
    case FitMode::Cover: {
      // Crop the source to the panel's shape first, so that a very long or
      // very tall picture never needs more than its own memory.
      int cropW = w;
      int cropH = h;
      if (double(w) * height > double(h) * width) {
        cropW = RoundedScale(h, double(width) / height, w);
      } else {
        cropH = RoundedScale(w, double(height) / width, h);
      }
      return Resample(image, (w - cropW) / 2, (h - cropH) / 2, cropW, cropH, width, height);
    }
    case FitMode::Contain:
      break;
  }
  const double scale = std::min(double(width) / w, double(height) / h);
  const int fittedW = RoundedScale(w, scale, width);
  const int fittedH = RoundedScale(h, scale, height);
  const RgbImage fitted = Resample(image, 0, 0, w, h, fittedW, fittedH);
  RgbImage out(width, height, background);
  const int left = (width - fittedW) / 2;
  const int top = (height - fittedH) / 2;
  for (int row = 0; row < fittedH; ++row) {
    std::copy_n(fitted.pixels.data() + fitted.offset(0, row), std::size_t(fittedW) * 3,
                out.pixels.data() + out.offset(left, top + row));
  }
  return out;
}

}  // namespace tevcli
