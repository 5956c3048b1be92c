// The panel's pixel formats, by the names the capability document gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/rgb_image.h"

namespace tevcli {

enum class PixelFormat {
  Rgb888,  // three bytes a pixel, red first, rows top to bottom
};

std::optional<PixelFormat> ParsePixelFormat(const std::string& name);
std::size_t FrameSize(PixelFormat format, int width, int height);

// `image` must have the panel's width and height.
std::vector<std::uint8_t> EncodeFrame(const RgbImage& image, PixelFormat format);
// The same from a picture made for the frame: where the format is the
// picture's own layout its pixels become the frame, without a copy.
std::vector<std::uint8_t> EncodeFrame(RgbImage&& image, PixelFormat format);

// The picture a frame shows; nullopt when `bytes` is not exactly one frame.
std::optional<RgbImage> DecodeFrame(const std::vector<std::uint8_t>& bytes, PixelFormat format,
                                    int width, int height);

}  // namespace tevcli
