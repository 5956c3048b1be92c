// What play shows: the frames of an animated GIF with their delays, or the
// pictures of a folder in the order of their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/rgb_image.h"

namespace tevcli {

class Animation {
 public:
  // A GIF is decoded whole here; a folder's pictures are only listed. Throws
  // ToolError when `path` is missing, is neither a GIF nor a folder, is a GIF
  // that does not decode, or is a folder without pictures.
  static Animation Open(const std::string& path, Rgb background);

  std::size_t size() const { return delays_.size(); }
  // Frame `i`, transparent parts laid over the background. A folder's
  // picture is read from its file here: ToolError when it does not decode.
  RgbImage picture(std::size_t i) const;
  // How long frame `i` stays, as the GIF gives it; nullopt for a folder.
  std::optional<std::uint32_t> delayMillis(std::size_t i) const { return delays_[i]; }

 private:
  Rgb background_;
  std::vector<RgbImage> gifFrames_;
  std::vector<std::string> files_;
  std::vector<std::optional<std::uint32_t>> delays_;
};

}  // namespace tevcli
