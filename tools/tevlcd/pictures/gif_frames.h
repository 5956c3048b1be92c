// An animated GIF's frames as they are seen: each frame drawn over what the
// ones before it left, as their disposal says, decoded once.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/picture_decoders.h"

namespace tevcli {

struct GifFrames {
  int width = 0;  // the GIF's canvas
  int height = 0;
  // width x height pixels of red, green, blue and alpha for each frame, one
  // after the other.
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint32_t> delaysMillis;
  std::size_t count() const { return delaysMillis.size(); }
  const std::uint8_t* frame(std::size_t i) const {
    return rgba.data() + i * std::size_t(width) * height * 4;
  }
};

// The frames that are complete in the file (a truncated GIF gives those it
// holds; its header says how many). Throws ToolError when it is damaged.
GifFrames DecodeGifFrames(const Picture& picture);

}  // namespace tevcli
