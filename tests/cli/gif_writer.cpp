/*
 * Turns pictures into an indexed animated GIF in two passes. The first pass runs before a file is
 * opened: it checks that the frames agree in size and replaces each pixel by its index in one
 * palette shared by the whole animation, so frames that do not fit throw without touching the
 * disk. The second pass hands giflib the screen, then a control block, an image descriptor and the
 * rows of each frame, in the order the format stores them. Each giflib step after the open goes
 * through a check that closes the file before it throws.
 */
#include "gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <stdexcept>

namespace tevclitest {
namespace {

constexpr int kMostColours = 256;

// Colours get indices in order of first appearance, so an index already handed out stays valid as
// the palette grows.
int PaletteIndex(std::vector<Rgb>& palette, Rgb colour) {
  const auto found = std::find(palette.begin(), palette.end(), colour);
  if (found != palette.end()) return static_cast<int>(found - palette.begin());
  // Index 255 is the last that fits a one-byte pixel, so the 257th distinct colour throws.
  if (palette.size() == kMostColours) throw std::runtime_error("too many colours for the GIF");
  palette.push_back(colour);
  return static_cast<int>(palette.size() - 1);
}

// giflib takes a colour table of a power of two entries.
int TableSize(std::size_t colours) {
  // Starting at 2 gives even a single colour a table of two entries; 5 colours give 8, and 256
  // give exactly 256.
  int size = 2;
  while (std::size_t(size) < colours) size *= 2;
  return size;
}

// On a failed step: closes the file, which frees `gif`, and says why.
void Check(bool done, GifFileType* gif, const std::string& path) {
  if (done) return;
  // Copied out first, because closing frees the structure that holds the error code.
  const std::string reason = GifErrorString(gif->Error);
  int error = 0;
  EGifCloseFile(gif, &error);
  throw std::runtime_error("cannot write " + path + ": " + reason);
}

}  // namespace

void WriteGif(const std::string& path, const std::vector<GifFrame>& frames) {
  if (frames.empty()) throw std::runtime_error("a GIF needs a frame");
  const int width = frames[0].picture.width;
  const int height = frames[0].picture.height;
  std::vector<Rgb> palette;
  std::vector<std::vector<GifPixelType>> indexed;
  for (const GifFrame& frame : frames) {
    if (frame.picture.width != width || frame.picture.height != height) {
      throw std::runtime_error("GIF frames of different sizes");
    }
    std::vector<GifPixelType> indices;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        indices.push_back(static_cast<GifPixelType>(PaletteIndex(palette, frame.picture.at(x, y))));
      }
    }
    indexed.push_back(std::move(indices));
  }
  // Entries past the palette's end stay zero, and no pixel refers to them.
  std::vector<GifColorType> colours(TableSize(palette.size()));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colours[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
  }

  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr)
    throw std::runtime_error("cannot write " + path + ": " + GifErrorString(error));
  // Its graphic control blocks make it a GIF89a.
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  Check(map != nullptr, gif, path);
  const bool screen = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
  // Freed before the check, so that a throw does not leak the map.
  GifFreeMapObject(map);  // the screen description keeps its own copy
  Check(screen, gif, path);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    // Left in place, shown for its delay, no transparency.
    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = frames[f].delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType block[4];
    const std::size_t length = EGifGCBToExtension(&control, block);
    Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), block) == GIF_OK, gif, path);
    // Without a colour map of its own, the frame uses the global one.
    Check(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK, gif, path);
    for (int y = 0; y < height; ++y) {
      Check(EGifPutLine(gif, indexed[f].data() + std::size_t(y) * width, width) == GIF_OK, gif,
            path);
    }
  }
  if (EGifCloseFile(gif, &error) != GIF_OK) {
    throw std::runtime_error("cannot write " + path + ": " + GifErrorString(error));
  }
}

}  // namespace tevclitest
