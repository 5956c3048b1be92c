// Picture files for the tests, written in memory by the formats' own
// libraries, in the variants users' files come in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/rgb_image.h"

namespace tevpicturetest {

using Bytes = std::vector<std::uint8_t>;
using tevcli::Rgb;
using tevcli::RgbImage;

// A PNG of `image` with the given colour type (PNG_COLOR_TYPE_*), bit depth
// and interlacing. Palette pictures take at most 256 colours; `transparent`
// marks one colour transparent through a tRNS chunk (RGB and palette) or the
// alpha channel (the *_ALPHA types).
struct PngVariant {
  int colourType;
  int bitDepth;
  bool interlaced = false;
  bool withTransparent = false;
  Rgb transparent;
};
Bytes EncodePng(const RgbImage& image, const PngVariant& variant);

// A baseline (or progressive) JPEG with 4:2:0 chroma, as cameras write them,
// with an EXIF block giving `orientation` when it is not 0.
Bytes EncodeJpeg(const RgbImage& image, int quality, int orientation = 0, bool progressive = false);

// A lossless WebP.
Bytes EncodeWebp(const RgbImage& image);

// A binary PPM.
Bytes EncodePpm(const RgbImage& image);

// Something like a photograph: soft gradients, discs with sharp and blurred
// edges, fine texture with noise, so that every frequency is present.
RgbImage PhotoLike(int width, int height);

// The peak signal-to-noise ratio between two pictures of one size, in dB.
double Psnr(const RgbImage& a, const RgbImage& b);

}  // namespace tevpicturetest
