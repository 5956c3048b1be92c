/*
 * Loads a picture from a path or from memory as RGB at its own size, with transparency blended
 * away. LoadImage reads the file, DecodeImage has stb_image decode the bytes, and BlendOver
 * flattens the result onto the background. Failures surface as a ToolError that names the picture.
 */
#include "pictures/image_source.h"

#include <stb_image.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "cli/tool_error.h"
#include "pictures/file_bytes.h"

namespace tevcli {

RgbImage LoadImage(const std::string& path, Rgb background) {
  std::error_code error;
  // With an error_code, a failing lookup returns false instead of throwing a filesystem exception.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw ToolError("cannot read image '" + path + "': no such file");
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const ToolError&) {
    throw ToolError("cannot read image '" + path + "': it does not open");
  }
  return DecodeImage(bytes.data(), bytes.size(), background, path);
}

RgbImage DecodeImage(const std::uint8_t* data, std::size_t size, Rgb background,
                     const std::string& name) {
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (size > std::size_t(std::numeric_limits<int>::max())) {
    throw ToolError("cannot read image '" + name + "': too large");
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  // Four channels are requested whatever the file holds; a picture without alpha comes back
  // opaque, as BlendOver's four-byte steps need.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> rgba(
      stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4),
      &stbi_image_free);
  if (!rgba) {
    throw ToolError("cannot read image '" + name + "': " + stbi_failure_reason());
  }
  return BlendOver(rgba.get(), width, height, background);
}

RgbImage BlendOver(const std::uint8_t* rgba, int width, int height, Rgb background) {
  RgbImage image(width, height);
  const std::uint8_t* source = rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, source += 4) {
      const int alpha = source[3];
      auto blend = [alpha](int over, int under) {
        // Adding 127 rounds to nearest: 200 over 50 at alpha 100 is 27750 / 255 = 108.8, stored as
        // 109.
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
