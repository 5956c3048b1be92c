// Pictures from files, in every format stb_image reads (PNG, JPEG, BMP, GIF's
// first frame, TGA, PSD, HDR, PIC, PNM).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pictures/rgb_image.h"

namespace tevcli {

// Transparent parts are laid over `background`. Throws ToolError when the file
// is missing or is not a picture stb_image can decode.
RgbImage LoadImage(const std::string& path, Rgb background);

// The picture encoded in `size` bytes at `data`, as LoadImage decodes a file;
// `name` is what error messages call it.
RgbImage DecodeImage(const std::uint8_t* data, std::size_t size, Rgb background,
                     const std::string& name);

// `width` x `height` pixels of four bytes (red, green, blue, alpha), laid
// over `background`.
RgbImage BlendOver(const std::uint8_t* rgba, int width, int height, Rgb background);

}  // namespace tevcli
