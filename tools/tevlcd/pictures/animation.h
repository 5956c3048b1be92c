// What play shows: the frames of an animated GIF with their delays, or the
// pictures of a folder in the order of their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictures/gif_frames.h"
#include "pictures/image_fit.h"
#include "pictures/rgb_image.h"

namespace tevcli {

class Animation {
 public:
  // A GIF is decoded here, each frame once; a folder's pictures are listed
  // and their headers checked. Throws ToolError when `path` is missing, is
  // neither a GIF nor a folder, is a GIF that does not decode, or is a folder
  // without pictures or with one that is not accepted.
  static Animation Open(const std::string& path);

  std::size_t size() const { return delays_.size(); }
  // How long frame `i` stays, as the GIF gives it; nullopt for a folder.
  std::optional<std::uint32_t> delayMillis(std::size_t i) const { return delays_[i]; }
  // Frame `i` made into the panel's width x height picture. A folder's
  // picture is decoded from its file here: ToolError when it does not decode.
  // Safe to call from several threads at once.
  RgbImage panelPicture(std::size_t i, int width, int height, const Framing& framing) const;
  // What to tell the user about the animation before it plays (a truncated
  // GIF); empty when there is nothing.
  const std::string& warning() const { return warning_; }
  // What making each frame takes at its peak (see WorkingBytes).
  const std::vector<std::uint64_t>& workingBytes() const { return workingBytes_; }

 private:
  std::shared_ptr<const GifFrames> gif_;
  std::vector<std::string> files_;
  std::vector<std::optional<std::uint32_t>> delays_;
  std::string warning_;
  std::vector<std::uint64_t> workingBytes_;
};

}  // namespace tevcli
