// The decoders, each over the library made for its format, handing the
// picture on one row at a time.
#pragma once

#include <cstdint>
#include <string>

#include "floor/file_bytes.h"
#include "pictures/picture_header.h"

namespace tevcli {

// A picture file whose header has been read and accepted.
struct Picture {
  std::string name;  // what messages call it
  FileBytes bytes;
  PictureHeader header;
};

// Where a decoder puts the rows, top to bottom.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The size the picture decodes to, before the first row.
  virtual void start(int width, int height) = 0;
  // `width` pixels of `channels` bytes: 3 (red, green, blue) or 4 (and alpha).
  virtual void row(const std::uint8_t* pixels, int channels) = 0;
};

// Each throws ToolError naming the picture when it is damaged or truncated.
// A JPEG is decoded scaled by eighths / 8 (1 to 8).
void DecodeJpeg(const Picture& picture, int eighths, RowSink& sink);
void DecodePng(const Picture& picture, RowSink& sink);
void DecodeWebp(const Picture& picture, RowSink& sink);
// Formats decoded whole (BMP, TGA, PSD, HDR, PIC, PNM; a GIF's first frame).
void DecodeWhole(const Picture& picture, RowSink& sink);

[[noreturn]] void ThrowDamaged(const Picture& picture);
[[noreturn]] void ThrowTruncated(const Picture& picture);

}  // namespace tevcli
