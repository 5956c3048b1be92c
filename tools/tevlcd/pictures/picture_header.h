// What a picture file's header says about it, read without decoding it: its
// format, its size, its frames and how it is meant to be turned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tevcli {

enum class PictureFormat { Png, Jpeg, Webp, Gif, Other };

struct PictureHeader {
  PictureFormat format = PictureFormat::Other;
  int width = 0;  // as stored, before the orientation is applied
  int height = 0;
  // The EXIF orientation, 1 to 8 (1: stored the right way up).
  int orientation = 1;
  int frames = 1;                 // GIF: the frames that are complete in the file
  bool truncated = false;         // GIF: the file ends inside a frame or without its trailer
  std::size_t completeBytes = 0;  // GIF: the bytes up to the end of the last complete frame
  std::uint64_t framePixels = 0;  // GIF: the pixels its complete frames' own headers claim
  bool animatedWebp = false;
  // Decoders that must hold the whole picture while they work: a
  // progressive (or multi-scan) JPEG, an interlaced PNG.
  bool needsWholePicture = false;
};

// About how many bytes decoding and scaling the picture takes at its peak,
// beside the file itself: what play budgets when it makes several frames at
// once.
std::uint64_t WorkingBytes(const PictureHeader& header);

// Throws ToolError, naming `name`, when the bytes are not a picture tevlcd
// reads, when their header is truncated or claims no pixels, or when it claims
// more pixels than picture_limits.h allows.
PictureHeader ReadPictureHeader(const std::uint8_t* data, std::size_t size,
                                const std::string& name);

// The message for a file that is no picture tevlcd reads.
std::string NotAPicture(const std::string& name);

}  // namespace tevcli
