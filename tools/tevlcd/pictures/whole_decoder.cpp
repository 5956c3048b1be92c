// The formats no dedicated library here reads, through stb_image: decoded
// whole, which their lower limit bounds.
#include <stb_image.h>

#include <limits>
#include <memory>

#include "floor/tool_error.h"
#include "pictures/picture_decoders.h"

namespace tevcli {

void ThrowDamaged(const Picture& picture) {
  throw ToolError("'" + picture.name + "' is damaged and cannot be decoded");
}

void ThrowTruncated(const Picture& picture) {
  throw ToolError("'" + picture.name + "' is truncated");
}

// The header is read first to choose the pixel layout; the sink hears nothing until the whole
// decode has succeeded.
void DecodeWhole(const Picture& picture, RowSink& sink) {
  const FileBytes& bytes = picture.bytes;
  // stb_image takes the length as an int, so a larger size would not survive the casts below.
  if (bytes.size() > std::size_t(std::numeric_limits<int>::max())) ThrowDamaged(picture);
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels)) {
    ThrowDamaged(picture);
  }
  // Grey with alpha (2) and RGBA (4) become 4 bytes a pixel; grey (1) and RGB (3) become 3.
  const int wanted = channels == 2 || channels == 4 ? 4 : 3;
  // The deleter frees the pixels even if the sink throws.
  const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, wanted),
      &stbi_image_free);
  if (!pixels) ThrowDamaged(picture);
  sink.start(width, height);
  const std::size_t stride = std::size_t(width) * wanted;
  for (int y = 0; y < height; ++y) sink.row(pixels.get() + y * stride, wanted);
}

}  // namespace tevcli
