#include "pictures/gif_frames.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "floor/tool_error.h"

namespace tevcli {
namespace {

// A GIF that gives a frame no delay is shown for this long, as viewers
// commonly do.
constexpr std::uint32_t kDelayOfUntimedFrame = 100;

// giflib reads through a callback: the file's complete frames, then the
// trailer that a truncated file lacks.
struct GifInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool trailerSent = false;
};

int ReadGif(GifFileType* gif, GifByteType* out, int wanted) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  int given = 0;
  while (given < wanted) {
    if (input->at < input->size) {
      const std::size_t n = std::min(std::size_t(wanted - given), input->size - input->at);
      std::memcpy(out + given, input->data + input->at, n);
      input->at += n;
      given += int(n);
    } else if (!input->trailerSent) {
      out[given++] = ';';
      input->trailerSent = true;
    } else {
      break;
    }
  }
  return given;
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Draws one frame's pixels, clipped to the canvas, leaving its transparent
// ones as they are.
void Draw(const SavedImage& image, const ColorMapObject& colours, int transparent, int width,
          int height, std::uint8_t* canvas) {
  const GifImageDesc& d = image.ImageDesc;
  for (int y = std::max(0, -d.Top); y < d.Height && d.Top + y < height; ++y) {
    const GifByteType* indexes = image.RasterBits + std::size_t(y) * d.Width;
    for (int x = std::max(0, -d.Left); x < d.Width && d.Left + x < width; ++x) {
      const int index = indexes[x];
      if (index == transparent || index >= colours.ColorCount) continue;
      std::uint8_t* to = canvas + (std::size_t(d.Top + y) * width + d.Left + x) * 4;
      to[0] = colours.Colors[index].Red;
      to[1] = colours.Colors[index].Green;
      to[2] = colours.Colors[index].Blue;
      to[3] = 255;
    }
  }
}

void Clear(const GifImageDesc& d, int width, int height, std::uint8_t* canvas) {
  for (int y = std::max(0, d.Top); y < d.Top + d.Height && y < height; ++y) {
    const int left = std::clamp(d.Left, 0, width);
    const int right = std::clamp(d.Left + d.Width, 0, width);
    std::fill(canvas + (std::size_t(y) * width + left) * 4,
              canvas + (std::size_t(y) * width + right) * 4, 0);
  }
}

}  // namespace

GifFrames DecodeGifFrames(const Picture& picture) {
  GifInput input{picture.bytes.data(), picture.header.completeBytes};
  int error = 0;
  const std::unique_ptr<GifFileType, GifClose> file(DGifOpen(&input, ReadGif, &error));
  if (!file) ThrowDamaged(picture);
  GifFileType* gif = file.get();
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) ThrowDamaged(picture);

  GifFrames frames;
  frames.width = gif->SWidth;
  frames.height = gif->SHeight;
  const std::size_t canvasBytes = std::size_t(frames.width) * frames.height * 4;
  frames.rgba.resize(canvasBytes * std::size_t(gif->ImageCount));
  // Each frame is composed in its own place, from the one before it: the
  // only other canvas kept is the one a "restore to previous" frame needs.
  std::vector<std::uint8_t> previous;
  int disposal = DISPOSAL_UNSPECIFIED;  // of the frame before
  const GifImageDesc* area = nullptr;   // where the frame before was drawn
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &control);
    const ColorMapObject* colours =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (colours == nullptr || image.RasterBits == nullptr) ThrowDamaged(picture);
    std::uint8_t* canvas = frames.rgba.data() + canvasBytes * std::size_t(i);
    if (i > 0) {
      if (disposal == DISPOSE_PREVIOUS) {
        std::copy(previous.begin(), previous.end(), canvas);
      } else {
        std::copy(canvas - canvasBytes, canvas, canvas);
        if (disposal == DISPOSE_BACKGROUND) Clear(*area, frames.width, frames.height, canvas);
      }
    }
    if (control.DisposalMode == DISPOSE_PREVIOUS) previous.assign(canvas, canvas + canvasBytes);
    Draw(image, *colours, control.TransparentColor, frames.width, frames.height, canvas);
    frames.delaysMillis.push_back(control.DelayTime > 0 ? std::uint32_t(control.DelayTime) * 10
                                                        : kDelayOfUntimedFrame);
    disposal = control.DisposalMode;
    area = &image.ImageDesc;
  }
  return frames;
}

}  // namespace tevcli
