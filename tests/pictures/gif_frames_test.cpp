// A GIF's frames composed as their disposal says: each frame drawn over what
// the one before left (kept, cleared to transparent, or restored to what was
// there before it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_files.h"
#include "pictures/gif_frames.h"
#include "pictures/panel_picture.h"

namespace tevpicturetest {
namespace {

// A 4 x 1 screen and three 1 x 1 frames, frame i red, green or blue at x = i,
// frame i disposed of as disposals[i] (1: keep, 2: clear, 3: restore).
Bytes ThreeDots(const std::vector<int>& disposals) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 1, 0, 0x81, 0, 0};
  gif.insert(gif.end(), {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});  // black, red, green, blue
  for (int i = 0; i < 3; ++i) {
    gif.insert(gif.end(), {0x21, 0xF9, 4, std::uint8_t(disposals[i] << 2), 4, 0, 0, 0});
    gif.insert(gif.end(), {0x2C, std::uint8_t(i), 0, 0, 0, 1, 0, 1, 0, 0});
    // LZW, 2-bit codes: clear, the colour i + 1, end, packed in 3-bit codes.
    const unsigned codes = 4u | (unsigned(i + 1) << 3) | (5u << 6);
    gif.insert(gif.end(), {2, 2, std::uint8_t(codes), std::uint8_t(codes >> 8), 0});
  }
  gif.push_back(0x3B);
  return gif;
}

struct DisposalCase {
  const char* name;
  std::vector<int> disposals;
  std::vector<std::string> frames;  // each frame's four pixels: R, G, B or . (transparent)
};

void PrintTo(const DisposalCase& c, std::ostream* os) { *os << c.name; }

std::string Pixels(const tevcli::GifFrames& frames, std::size_t i) {
  std::string seen;
  for (int x = 0; x < 4; ++x) {
    const std::uint8_t* p = frames.frame(i) + x * 4;
    seen += p[3] == 0 ? '.' : p[0] == 255 ? 'R' : p[1] == 255 ? 'G' : p[2] == 255 ? 'B' : '?';
  }
  return seen;
}

class DisposalTest : public ::testing::TestWithParam<DisposalCase> {};

TEST_P(DisposalTest, FramesAreComposedAsTheirDisposalSays) {
  const Bytes file = ThreeDots(GetParam().disposals);
  const tevcli::Picture picture = tevcli::PictureFromMemory(file.data(), file.size(), "dots.gif");
  const tevcli::GifFrames frames = tevcli::DecodeGifFrames(picture);
  ASSERT_EQ(frames.count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Pixels(frames, i), GetParam().frames[i]) << "frame " << i;
    EXPECT_EQ(frames.delaysMillis[i], 40u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Disposals, DisposalTest,
    ::testing::Values(DisposalCase{"keep", {1, 1, 1}, {"R...", "RG..", "RGB."}},
                      DisposalCase{"clear", {2, 2, 2}, {"R...", ".G..", "..B."}},
                      DisposalCase{"restore", {3, 3, 3}, {"R...", ".G..", "..B."}},
                      DisposalCase{"keep_then_restore", {1, 3, 1}, {"R...", "RG..", "R.B."}},
                      DisposalCase{"clear_then_keep", {2, 1, 1}, {"R...", ".G..", ".GB."}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevpicturetest
