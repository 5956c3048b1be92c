/*
 * Builds a whole GIF in memory and writes it out in one go. A first pass over the frames checks
 * their sizes and turns each pixel into an index in one palette that all frames share. Only then
 * is the header written, because the global colour table has to be complete before any image data.
 * A second pass emits each frame as a delay block and an image whose codes are the stored indices,
 * broken up by clear codes. Bad input throws before the file is opened.
 */
#include "gif_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace tevclitest {
namespace {

// With a minimum code size of 7 every code takes 8 bits, so each code is one
// byte; clearing every 100 codes keeps the decoder from widening them.
constexpr int kMinCodeSize = 7;
constexpr int kPaletteSize = 1 << kMinCodeSize;
constexpr std::uint8_t kClearCode = kPaletteSize;
constexpr std::uint8_t kEndCode = kPaletteSize + 1;
// After a clear the next free code is 130. The first code adds no table entry and each later one
// adds one, so 100 codes fill 130 to 228, well below 256, where codes would become 9 bits wide.
constexpr int kCodesBetweenClears = 100;

// GIF stores numbers low byte first: 320 is 0x0140 and is written as 40 01.
void Put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Appends a colour the first time it is seen and never reorders, so indices already handed out
// stay valid. A full palette throws only for a new colour.
int PaletteIndex(std::vector<Rgb>& palette, Rgb colour) {
  const auto found = std::find(palette.begin(), palette.end(), colour);
  if (found != palette.end()) return static_cast<int>(found - palette.begin());
  if (palette.size() == kPaletteSize) throw std::runtime_error("too many colours for the GIF");
  palette.push_back(colour);
  return static_cast<int>(palette.size() - 1);
}

}  // namespace

void WriteGif(const std::string& path, const std::vector<GifFrame>& frames) {
  if (frames.empty()) throw std::runtime_error("a GIF needs a frame");
  const int width = frames[0].picture.width;
  const int height = frames[0].picture.height;
  std::vector<Rgb> palette;
  std::vector<std::vector<std::uint8_t>> indexed;
  for (const GifFrame& frame : frames) {
    if (frame.picture.width != width || frame.picture.height != height) {
      throw std::runtime_error("GIF frames of different sizes");
    }
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        indices.push_back(static_cast<std::uint8_t>(PaletteIndex(palette, frame.picture.at(x, y))));
      }
    }
    indexed.push_back(std::move(indices));
  }

  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, width);
  Put16(out, height);
  out.push_back(0x80 | 0x70 | (kMinCodeSize - 1));  // a global colour table of 128 entries
  out.push_back(0);                                 // background colour index
  out.push_back(0);                                 // no aspect ratio
  // The header promises 128 entries, so the table is padded with black; a shorter one would make a
  // decoder read image data as colours. This has to follow the indexing, since PaletteIndex treats
  // a palette of this size as full.
  palette.resize(kPaletteSize);
  for (const Rgb& c : palette) out.insert(out.end(), {c.r, c.g, c.b});

  for (std::size_t f = 0; f < frames.size(); ++f) {
    // Graphic control: left in place (disposal 1), the delay, no transparency.
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x04});
    Put16(out, frames[f].delayCentiseconds);
    out.insert(out.end(), {0x00, 0x00});
    // The image: the whole screen, no local colour table.
    out.push_back(0x2C);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, width);
    Put16(out, height);
    out.push_back(0);

    std::vector<std::uint8_t> codes;
    for (std::size_t i = 0; i < indexed[f].size(); ++i) {
      if (i % kCodesBetweenClears == 0) codes.push_back(kClearCode);
      codes.push_back(indexed[f][i]);
    }
    codes.push_back(kEndCode);
    out.push_back(kMinCodeSize);
    // A data block carries its length in one byte, hence 255 at most. A 320 x 240 frame has 76800
    // pixel codes, 768 clears and an end code, 77569 bytes: 304 full blocks and one of 49.
    for (std::size_t at = 0; at < codes.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), codes.begin() + at, codes.begin() + at + n);
    }
    out.push_back(0);  // no more blocks
  }
  out.push_back(0x3B);

  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  // A failed open leaves the stream in a failed state as well, so this one check covers both
  // opening and writing.
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace tevclitest
