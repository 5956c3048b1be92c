/*
 * Turns a path into a sequence of frames that are fitted to a panel on request. Open fills files_
 * for a folder or gif_ for an animated picture, and panelPicture goes by whether gif_ is set.
 * Animated WebP takes the same route as GIF once decoded. In both cases delays_ gets one entry a
 * frame, which is what gives the animation its size.
 */
#include "pictures/animation.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "floor/tool_error.h"
#include "pictures/panel_picture.h"
#include "pictures/webp_frames.h"

namespace tevcli {
namespace {

// The picture files of a folder, by their extensions.
const char* const kPictureExtensions[] = {".png", ".jpg", ".jpeg", ".webp", ".bmp", ".gif", ".tga",
                                          ".psd", ".hdr", ".pic",  ".pnm",  ".ppm", ".pgm"};

bool IsPictureFile(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  // An entry that cannot be examined is skipped like a subfolder, rather than stopping the
  // listing.
  if (!entry.is_regular_file(error)) return false;
  std::string extension = entry.path().extension().string();
  // Lower case lets .PNG match. The character is taken as unsigned because tolower is undefined
  // for negative values other than EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(kPictureExtensions), std::end(kPictureExtensions), extension) !=
         std::end(kPictureExtensions);
}

std::string FramesText(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

}  // namespace

Animation Animation::Open(const std::string& path) {
  Animation animation;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // A missing path is not a directory either, so it goes on to OpenPicture below.
  if (std::filesystem::is_directory(status)) {
    std::filesystem::directory_iterator entries(path, error);
    if (error) throw ToolError("the folder '" + path + "' cannot be read: " + error.message());
    for (const std::filesystem::directory_entry& entry : entries) {
      if (IsPictureFile(entry)) animation.files_.push_back(entry.path().string());
    }
    if (animation.files_.empty()) {
      throw ToolError("no pictures in folder '" + path +
                      "' (PNG, JPEG, WebP, BMP, GIF, TGA, PSD, HDR or PNM files)");
    }
    // A directory is listed in no particular order. This sort compares characters, not numbers, so
    // 10.png plays before 2.png.
    std::sort(animation.files_.begin(), animation.files_.end());
    // Every header is read now, so that a picture the tool refuses stops play
    // before the first frame, not in the middle.
    for (const std::string& file : animation.files_) {
      animation.workingBytes_.push_back(WorkingBytes(OpenPicture(file).header));
    }
    // The new entries are empty, which marks pictures that bring no delay of their own.
    animation.delays_.resize(animation.files_.size());
    return animation;
  }

  const Picture picture = OpenPicture(path);
  const bool webp = picture.header.format == PictureFormat::Webp && picture.header.animatedWebp;
  // A GIF passes whatever its number of frames, but a WebP only when its header says it is
  // animated.
  if (picture.header.format != PictureFormat::Gif && !webp) {
    throw ToolError("'" + path +
                    "' is a single picture, not an animation, a video or a folder of pictures; "
                    "show shows it");
  }
  auto frames =
      std::make_shared<GifFrames>(webp ? DecodeWebpFrames(picture) : DecodeGifFrames(picture));
  for (std::uint32_t delay : frames->delaysMillis) animation.delays_.emplace_back(delay);
  if (picture.header.truncated) {
    animation.warning_ =
        "'" + path + "' is truncated: playing the " + FramesText(frames->count()) + " that decoded";
  }
  // The move comes last, because the delays and the warning are still read through frames.
  animation.gif_ = std::move(frames);
  return animation;
}

RgbImage Animation::panelPicture(std::size_t i, int width, int height,
                                 const Framing& framing) const {
  if (gif_) {
    return PanelPictureOfRgba(gif_->frame(i), gif_->width, gif_->height, width, height, framing);
  }
  // The file is opened again on each call, so a picture changed since Open is shown as it is now.
  return PanelPicture(OpenPicture(files_[i]), width, height, framing);
}

}  // namespace tevcli
