// fill, pattern and raw: the frame each one makes, as the simulated panel
// displays it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "cli_test.h"

namespace tevclitest {
namespace {

// `text` goes to the fill verb exactly as written, and `colour` is what every pixel must then be,
// so a case tests colour parsing and the filling of the frame together.
struct FillCase {
  const char* text;
  Rgb colour;
};

class FillTest : public CliTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, EveryPixelHasTheColour) {
  const ProcessResult result = run({"--simulate", "1", "fill", GetParam().text});
  ASSERT_EQ(result.status, 0) << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  const PanelSize& panel = SimulatedPanelSize();
  ASSERT_EQ(shown->width, panel.width);
  ASSERT_EQ(shown->height, panel.height);
  // Mismatches are counted and checked once after the loops, so a wrong frame gives one failure
  // with a sample pixel instead of one for each pixel.
  int wrong = 0;
  for (int y = 0; y < shown->height; ++y) {
    for (int x = 0; x < shown->width; ++x) wrong += shown->at(x, y) != GetParam().colour;
  }
  EXPECT_EQ(wrong, 0) << "first pixel " << ::testing::PrintToString(shown->at(0, 0));
}

// The hex cases mix upper and lower case: #0A1b2C is 0x0A, 0x1b, 0x2C, that is 10, 27, 44. "Blue"
// with a capital must give the same blue as the lower-case name would.
INSTANTIATE_TEST_SUITE_P(Colours, FillTest,
                         ::testing::Values(FillCase{"#ff8000", {255, 128, 0}},
                                           FillCase{"#0A1b2C", {10, 27, 44}},
                                           FillCase{"Blue", {0, 0, 255}},
                                           FillCase{"white", {255, 255, 255}},
                                           FillCase{"grey", {128, 128, 128}}));

TEST_F(CliTest, PatternShowsBarsRampAndTopLeftMarker) {
  const ProcessResult result = run({"--simulate", "1", "pattern"});
  ASSERT_EQ(result.status, 0) << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  const int w = shown->width, h = shown->height;

  const Rgb red{255, 0, 0}, black{0, 0, 0}, white{255, 255, 255};
  const Rgb bars[] = {white,         {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                      {255, 0, 255}, red,           {0, 0, 255},   black};
  for (int i = 0; i < 8; ++i) {
    // Samples the middle of each of eight equal bars, away from edges where rounding could matter.
    // At a width of 320 a bar is 40 pixels wide, so bar 0 is read at x = 20 and bar 7 at 7 * 40 +
    // 20 = 300.
    EXPECT_EQ(shown->at((2 * i + 1) * w / 16, h / 3), bars[i]) << "bar " << i;
  }
  // The marker: red in the top-left corner only.
  EXPECT_EQ(shown->at(0, 0), red);
  // This corner belongs to the last bar, which is black. The two bottom corners below are the ends
  // of the ramp, so it has to start at full black and end at full white.
  EXPECT_EQ(shown->at(w - 1, 0), black);
  EXPECT_EQ(shown->at(0, h - 1), black);
  EXPECT_EQ(shown->at(w - 1, h - 1), white);
  // The ramp: grey, rising from left to right.
  for (int x = 1; x < w; ++x) {
    const Rgb before = shown->at(x - 1, h - 1), here = shown->at(x, h - 1);
    ASSERT_TRUE(here.r == here.g && here.g == here.b) << "x " << x;
    // Equal neighbours are allowed: a panel 320 pixels wide has more columns than the 256 grey
    // levels, so some levels must repeat.
    ASSERT_GE(here.r, before.r) << "x " << x;
  }
}

// The fixed seed gives the same bytes on every run, so a failure can be reproduced. The cast keeps
// the low 8 bits of each 32-bit number.
std::vector<std::uint8_t> RandomBytes(std::size_t n) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(n);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the tool is started to read it.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(CliTest, RawBytesReachThePanelUnchanged) {
  const PanelSize& panel = SimulatedPanelSize();
  // Random content makes a swapped channel, a shifted row or a lost byte visible, which a plain
  // colour would hide.
  const std::vector<std::uint8_t> bytes = RandomBytes(std::size_t(panel.width) * panel.height * 3);
  WriteBytes(path("frame.bin"), bytes);
  const ProcessResult result = run({"--simulate", "1", "raw", path("frame.bin")});
  ASSERT_EQ(result.status, 0) << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  // Compared inside EXPECT_TRUE so that a failure does not print the contents of two whole frames.
  EXPECT_TRUE(shown->rgb == bytes);
}

// A file that is not one frame long is refused before anything is sent: on
// a real panel it shows garbage or nothing. --force sends it anyway (the
// library never checks), and then no picture can be made of it.
TEST_F(CliTest, RawOfAnotherLengthIsRefusedUnlessForced) {
  const PanelSize& panel = SimulatedPanelSize();
  const std::size_t frame = std::size_t(panel.width) * panel.height * 3;
  WriteBytes(path("short.bin"), RandomBytes(1000));
  // One byte too many, so the length check has to be exact and not just a minimum.
  WriteBytes(path("long.bin"), RandomBytes(frame + 1));
  // Over the stand-in library, which logs every call it gets: none comes.
  setenv("TEVLCD_SCRIPT_LOG", path("calls.log").c_str(), 1);
  // Bare names work because the tool runs inside the scratch directory, and the message must quote
  // them as given. The loop uses only EXPECT checks, which do not return from the test, so the
  // unsetenv after it is always reached.
  for (const char* name : {"short.bin", "long.bin"}) {
    const ProcessResult refused = run({"--library", TEVLCD_SCRIPTED_LIBRARY, "raw", name});
    EXPECT_EQ(refused.status, 1) << Said(refused);
    EXPECT_EQ(refused.out, "") << Said(refused);
    EXPECT_NE(refused.err.find("'" + std::string(name) + "' is "), std::string::npos)
        << Said(refused);
    EXPECT_NE(refused.err.find("a frame of panel 0 is " + std::to_string(frame) +
                               " bytes (320 x 240, RGB888); nothing was sent (--force sends it "
                               "anyway)"),
              std::string::npos)
        << Said(refused);
  }
  unsetenv("TEVLCD_SCRIPT_LOG");
  EXPECT_FALSE(std::filesystem::exists(path("calls.log")));

  const ProcessResult forced = run({"--simulate", "1", "raw", "short.bin", "--force"});
  ASSERT_EQ(forced.status, 0) << Said(forced);
  // The byte count is that of the file and not of a frame, which shows that nothing was padded on
  // the way out.
  EXPECT_EQ(forced.out, "sent 1000 bytes to panel 0\n") << Said(forced);
  EXPECT_NE(forced.err.find("bulk 1 frame (1000 bytes)"), std::string::npos) << Said(forced);
  EXPECT_NE(forced.err.find("the last frame has 1000 bytes"), std::string::npos) << Said(forced);
  EXPECT_FALSE(std::filesystem::exists(path("panel-0.png")));
}

}  // namespace
}  // namespace tevclitest
