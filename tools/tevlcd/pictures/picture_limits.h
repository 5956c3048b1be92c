// How large a picture tevlcd takes. Each limit is checked against the sizes a
// file's header claims, before anything is decoded, so that a few hostile
// bytes cannot make the tool allocate gigabytes. With them, converting any
// picture that is accepted stays below 256 MB.
#pragma once

#include <cstdint>

namespace tevcli {

// One picture, or one frame of an animation, decoded by the row (PNG) or
// scaled as it is decoded (JPEG).
constexpr std::uint64_t kMaxPicturePixels = 50'000'000;
// Formats that are decoded whole, with a copy in their own layout on the way
// (WebP, whose lossless kind keeps 4 bytes a pixel beside the result; an
// interlaced PNG, whose rows come in seven passes; BMP,
// TGA, PSD, HDR, PIC, PNM).
constexpr std::uint64_t kMaxWholeDecodePixels = 16'000'000;
// Width and height each: beyond it the filter for one row would itself take
// megabytes, and no camera or screen makes such a picture.
constexpr int kMaxPictureSide = 65535;
// All frames of one animation together, and a GIF's one frame: they are
// decoded once and kept, each on a canvas of the GIF's size.
constexpr std::uint64_t kMaxAnimationPixels = 24'000'000;
// A JPEG that must hold all its coefficients (progressive, or read out of
// order) may use this much memory for them.
constexpr std::uint64_t kMaxJpegDecoderBytes = 160'000'000;

}  // namespace tevcli
