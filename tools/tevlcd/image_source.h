// Pictures from files, in every format stb_image reads (PNG, JPEG, BMP, GIF's
// first frame, TGA, PSD, HDR, PIC, PNM).
#pragma once

#include <string>

#include "rgb_image.h"

namespace tevcli {

// Transparent parts are laid over `background`. Throws ToolError when the file
// is missing or is not a picture stb_image can decode.
RgbImage LoadImage(const std::string& path, Rgb background);

}  // namespace tevcli
