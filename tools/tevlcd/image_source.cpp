/*
 * Decodes a picture file into an opaque RgbImage. stb_image delivers every format as four-channel
 * RGBA, and each pixel is then blended over the background by its alpha, so callers never see
 * transparency.
 */
#include "image_source.h"

#include <stb_image.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "tool_error.h"

namespace tevcli {

RgbImage LoadImage(const std::string& path, Rgb background) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw ToolError("cannot read image '" + path + "': no such file");
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  // Asking for 4 channels fixes the step through the data at four bytes, whatever the file holds.
  // The unique_ptr frees the pixels on every way out, exceptions included.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> rgba(
      stbi_load(path.c_str(), &width, &height, &channels, 4), &stbi_image_free);
  if (!rgba) {
    throw ToolError("cannot read image '" + path + "': " + stbi_failure_reason());
  }
  RgbImage image(width, height);
  const stbi_uc* source = rgba.get();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, source += 4) {
      const int alpha = source[3];
      auto blend = [alpha](int over, int under) {
        // Adding 127 rounds to the nearest value: 100 at alpha 129 over 0 gives 12900, and 13027 /
        // 255 is 51 where plain division would give 50.
        return static_cast<std::uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
      };
      image.set(x, y,
                {blend(source[0], background.r), blend(source[1], background.g),
                 blend(source[2], background.b)});
    }
  }
  return image;
}

}  // namespace tevcli
