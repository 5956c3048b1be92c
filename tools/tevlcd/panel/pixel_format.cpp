/*
 * Converts between pictures and the bytes of a frame, with FrameSize giving the length that
 * DecodeFrame insists on.
 */
#include "panel/pixel_format.h"

#include <utility>

namespace tevcli {

std::optional<PixelFormat> ParsePixelFormat(const std::string& name) {
  if (name == "RGB888") return PixelFormat::Rgb888;
  return std::nullopt;
}

std::size_t FrameSize(PixelFormat format, int width, int height) {
  switch (format) {
    case PixelFormat::Rgb888:
      // Each factor is widened first, so that the product is not computed in int.
      return std::size_t(width) * std::size_t(height) * 3;
  }
  return 0;
}

std::vector<std::uint8_t> EncodeFrame(const RgbImage& image, PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb888:
      return image.pixels;  // RgbImage keeps its pixels in exactly this layout
  }
  return {};
}

std::vector<std::uint8_t> EncodeFrame(RgbImage&& image, PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb888:
      // Takes the pixel buffer out of the caller's picture, whose pixels must not be relied on
      // afterwards.
      return std::move(image.pixels);
  }
  return {};
}

std::optional<RgbImage> DecodeFrame(const std::vector<std::uint8_t>& bytes, PixelFormat format,
                                    int width, int height) {
  // The signs are tested before FrameSize converts to unsigned: -1 by -1 would wrap round to a
  // size of 3.
  if (width <= 0 || height <= 0 || bytes.size() != FrameSize(format, width, height)) {
    return std::nullopt;
  }
  RgbImage image;
  image.width = width;
  image.height = height;
  switch (format) {
    case PixelFormat::Rgb888:
      image.pixels = bytes;
      break;
  }
  return image;
}

}  // namespace tevcli
