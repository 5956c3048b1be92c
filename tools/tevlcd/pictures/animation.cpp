#include "pictures/animation.h"

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "cli/tool_error.h"
#include "pictures/file_bytes.h"
#include "pictures/image_source.h"

namespace tevcli {
namespace {

// A GIF that gives a frame no delay is shown for this long, as viewers
// commonly do.
constexpr std::uint32_t kDelayOfUntimedFrame = 100;

// The picture files of a folder: what stb_image reads, by their extensions.
const char* const kPictureExtensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".tga",
                                          ".psd", ".hdr", ".pic",  ".pnm", ".ppm", ".pgm"};

bool IsPictureFile(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  if (!entry.is_regular_file(error)) return false;
  std::string extension = entry.path().extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(kPictureExtensions), std::end(kPictureExtensions), extension) !=
         std::end(kPictureExtensions);
}

bool IsGif(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 ||
                               std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

}  // namespace

Animation Animation::Open(const std::string& path, Rgb background) {
  Animation animation;
  animation.background_ = background;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    throw ToolError("cannot read '" + path + "': no such file or folder");
  }

  if (std::filesystem::is_directory(status)) {
    std::filesystem::directory_iterator entries(path, error);
    if (error) throw ToolError("cannot read folder '" + path + "': " + error.message());
    for (const std::filesystem::directory_entry& entry : entries) {
      if (IsPictureFile(entry)) animation.files_.push_back(entry.path().string());
    }
    if (animation.files_.empty()) {
      throw ToolError("no pictures in folder '" + path +
                      "' (PNG, JPEG, BMP, GIF, TGA, PSD, HDR or PNM files)");
    }
    std::sort(animation.files_.begin(), animation.files_.end());
    animation.delays_.resize(animation.files_.size());
    return animation;
  }

  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  if (!IsGif(bytes)) {
    throw ToolError("'" + path +
                    "' is neither a GIF animation nor a folder of pictures; show shows a single "
                    "picture");
  }
  if (bytes.size() > std::size_t(std::numeric_limits<int>::max())) {
    throw ToolError("cannot read animation '" + path + "': too large");
  }
  int* delays = nullptr;
  int width = 0;
  int height = 0;
  int frames = 0;
  int channels = 0;
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> rgba(
      stbi_load_gif_from_memory(bytes.data(), static_cast<int>(bytes.size()), &delays, &width,
                                &height, &frames, &channels, 4),
      &stbi_image_free);
  // stb_image allocates the delays as it does the pixels.
  std::unique_ptr<int, decltype(&stbi_image_free)> ownedDelays(delays, &stbi_image_free);
  if (!rgba || frames < 1) {
    throw ToolError("cannot read animation '" + path +
                    "': " + (rgba ? "no frames" : stbi_failure_reason()));
  }
  const std::size_t frameBytes = std::size_t(width) * height * 4;
  for (int i = 0; i < frames; ++i) {
    animation.gifFrames_.push_back(
        BlendOver(rgba.get() + frameBytes * i, width, height, background));
    const int delay = delays != nullptr ? delays[i] : 0;
    animation.delays_.push_back(delay > 0 ? std::uint32_t(delay) : kDelayOfUntimedFrame);
  }
  return animation;
}

RgbImage Animation::picture(std::size_t i) const {
  if (!files_.empty()) return LoadImage(files_[i], background_);
  return gifFrames_[i];
}

}  // namespace tevcli
