// Files that are not what they claim, given to the tool as a user would: it
// refuses each with exit 1 and a plain message, sends nothing, and neither
// crashes nor allocates what a header claims. A truncated animation plays
// the frames it holds and says so.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cli_test.h"
#include "gif_writer.h"

namespace tevclitest {
namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Le16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// 85 bytes: a 1 x 1 screen and four frames each claiming 65535 x 65535.
std::string GifFrameBomb() {
  std::string gif = "GIF89a" + Le16(1) + Le16(1) + std::string("\x80\0\0\0\0\0\xFF\xFF\xFF", 9);
  for (int i = 0; i < 4; ++i) {
    gif += "\x2C" + Le16(0) + Le16(0) + Le16(65535) + Le16(65535);
    gif += std::string("\0\x02\x02\x4C\x01\0", 6);
  }
  return gif + ";";
}

struct HostileFileCase {
  const char* name;
  const char* verb;  // show, raw or play
  const char* file;
  const char* message;
};

void PrintTo(const HostileFileCase& c, std::ostream* os) { *os << c.name; }

class HostileFileTest : public CliTest, public ::testing::WithParamInterface<HostileFileCase> {
 protected:
  void writeFiles() const {
    WriteBytes(path("empty.png"), "");
    WriteBytes(path("huge.ppm"), "P6\n20000 20000\n255\n");
    WriteBytes(path("huge.gif"), "GIF89a" + Le16(65535) + Le16(65535) + std::string(3, '\0'));
    WriteBytes(path("bomb.gif"), GifFrameBomb());
    std::filesystem::create_directory(path("folder.png"));
    // Nothing ever writes to it: opened for reading, it would wait for ever.
    mkfifo(path("fifo").c_str(), 0600);
    Picture picture(64, 48);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x)
        picture.set(x, y, {std::uint8_t(x * 4), std::uint8_t(y * 5), 90});
    }
    WritePicture(path("good.png"), picture, "png");
    std::ifstream in(path("good.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteBytes(path("cut.png"), png.substr(0, png.size() / 2));
    WritePicture(path("good.jpg"), picture, "jpg");
    std::ifstream jin(path("good.jpg"), std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(jin)), std::istreambuf_iterator<char>());
    WriteBytes(path("cut.jpg"), jpeg.substr(0, jpeg.size() / 2));
    // A folder whose second picture is too large to take: refused before
    // the first frame goes out.
    std::filesystem::create_directory(path("frames"));
    WritePicture(path("frames/1.png"), picture, "png");
    WriteBytes(path("frames/2.ppm"), "P6\n20000 20000\n255\n");
  }
};

TEST_P(HostileFileTest, IsRefusedAndNothingIsSent) {
  const HostileFileCase& c = GetParam();
  writeFiles();
  const ProcessResult result = run({"--simulate", "1", c.verb, c.file});
  EXPECT_EQ(result.status, 1) << Said(result);
  EXPECT_NE(result.err.find(c.message), std::string::npos) << Said(result);
  EXPECT_FALSE(std::filesystem::exists(path("panel-0.png"))) << "a frame was sent";
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFileTest,
    ::testing::Values(
        HostileFileCase{"empty", "show", "empty.png", "'empty.png' is empty"},
        HostileFileCase{"folder", "show", "folder.png", "'folder.png' is a folder"},
        HostileFileCase{"fifo", "show", "fifo", "'fifo' is not a regular file"},
        HostileFileCase{"fifo_as_raw_frame", "raw", "fifo", "'fifo' is not a regular file"},
        HostileFileCase{"device", "show", "/dev/zero", "'/dev/zero' is not a regular file"},
        HostileFileCase{"truncated_png", "show", "cut.png", "'cut.png' is truncated"},
        HostileFileCase{"truncated_jpeg", "show", "cut.jpg", "'cut.jpg' is truncated"},
        HostileFileCase{"huge_ppm", "show", "huge.ppm",
                        "'huge.ppm' is 20000 x 20000 pixels, more than the 16 megapixels tevlcd "
                        "takes in one picture"},
        HostileFileCase{"huge_gif", "play", "huge.gif",
                        "'huge.gif' is 65535 x 65535 pixels, more than the 50 megapixels"},
        HostileFileCase{"gif_frame_bomb", "play", "bomb.gif",
                        "'bomb.gif' has frames that claim 17179 megapixels between them"},
        HostileFileCase{"folder_with_a_huge_picture", "play", "frames",
                        "2.ppm' is 20000 x 20000 pixels"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, TruncatedAnimationPlaysWhatDecodedAndSaysSo) {
  const PanelSize& panel = SimulatedPanelSize();
  std::vector<GifFrame> frames;
  const std::uint8_t greys[] = {0x10, 0x50, 0x90, 0xD0};
  for (const std::uint8_t g : greys) {
    Picture picture(panel.width, panel.height);
    for (int y = 0; y < panel.height; ++y) {
      for (int x = 0; x < panel.width; ++x) picture.set(x, y, {g, g, g});
    }
    frames.push_back({picture, 4});
  }
  WriteGif(path("whole.gif"), frames);
  std::ifstream in(path("whole.gif"), std::ios::binary);
  const std::string gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Cut inside the last frame: the file holds three whole frames.
  WriteBytes(path("cut.gif"), gif.substr(0, gif.size() - gif.size() / 8));

  const ProcessResult result = run({"--simulate", "1", "play", "cut.gif"});
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_NE(result.err.find("'cut.gif' is truncated: playing the 3 frames that decoded"),
            std::string::npos)
      << Said(result);
  EXPECT_NE((result.out + result.err).find("played 3 frames"), std::string::npos) << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  EXPECT_EQ(shown->at(panel.width / 2, panel.height / 2), (Rgb{0x90, 0x90, 0x90}));
}

}  // namespace
}  // namespace tevclitest
