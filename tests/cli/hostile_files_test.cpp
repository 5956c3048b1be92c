// Files that are not what they claim, given to the tool as a user would: it
// refuses each with exit 1 and a plain message, sends nothing, and neither
// crashes nor allocates what a header claims. A truncated animation plays
// the frames it holds and says so.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cli_test.h"
#include "gif_writer.h"

namespace tevclitest {
namespace {

// The bytes come as a std::string, whose length is stored apart from its content, so zero bytes
// inside it are written too.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Low byte first, as GIF stores its numbers. The braces build a string of exactly two characters
// even when one is zero: 1 becomes 01 00.
std::string Le16(int v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// 85 bytes: a 1 x 1 screen and four frames each claiming 65535 x 65535.
std::string GifFrameBomb() {
  // The explicit length is needed because the literal holds zero bytes, at which the constructor
  // would otherwise stop. The same goes for the 6 below.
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

  // Videos that are not what they claim, from a small clip ffmpeg makes,
  // each made when a test first asks for it (the large one takes a moment)
  // in a folder the suite shares, and copied into the test's folder.
  static void SetUpTestSuite() {
    char folder[] = "/tmp/tevlcd-hostile-videos-XXXXXX";
    const char* made = mkdtemp(folder);
    ASSERT_NE(made, nullptr);
    videos_ = made;
  }
  static void TearDownTestSuite() {
    std::error_code error;
    if (!videos_.empty()) std::filesystem::remove_all(videos_, error);
  }

  static void ffmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-nostdin", "-v", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const ProcessResult result = RunProcess("ffmpeg", all, videos_);
    ASSERT_EQ(result.status, 0) << "is ffmpeg installed?\n" << Said(result);
  }

  void makeVideo(const std::string& name) const {
    const std::string at = videos_ + "/" + name;
    if (name == "cut.mp4") {
      ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "5", "-c:v",
              "libx264", "-preset", "ultrafast", "clip.mp4"});
      std::ifstream in(videos_ + "/clip.mp4", std::ios::binary);
      const std::string clip((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      // Its index comes last: without it nothing of the clip can be found.
      WriteBytes(at, clip.substr(0, clip.size() / 2));
    } else if (name == "noise.mkv") {
      std::string noise(4096, '\0');
      for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
      WriteBytes(at, "\x1a\x45\xdf\xa3" + noise);
    } else if (name == "empty.mp4") {
      WriteBytes(at, "");
    } else if (name == "list.m3u8") {
      // Containers that point at other files: nothing but the file itself is read.
      WriteBytes(at,
                 "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\ngood.png\n"
                 "#EXTINF:1,\nhttp://127.0.0.1:9/clip.mp4\n#EXT-X-ENDLIST\n");
    } else if (name == "list.ffconcat") {
      WriteBytes(at, "ffconcat version 1.0\nfile good.png\n");
    } else if (name == "tone.wav") {
      ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", "tone.wav"});
    } else if (name == "huge.mkv") {
      ffmpeg({"-f", "lavfi", "-i", "color=size=6000x3000", "-frames:v", "1", "-c:v", "libx264",
              "-preset", "ultrafast", "huge.mkv"});
    } else {
      return;
    }
    std::filesystem::copy_file(at, path(name));
  }
  static std::string videos_;
};

std::string HostileFileTest::videos_;

TEST_P(HostileFileTest, IsRefusedAndNothingIsSent) {
  const HostileFileCase& c = GetParam();
  writeFiles();
  makeVideo(c.file);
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
                        "2.ppm' is 20000 x 20000 pixels"},
        HostileFileCase{"fifo_as_video", "play", "fifo", "'fifo' is not a regular file"},
        HostileFileCase{"device_as_video", "play", "/dev/zero",
                        "'/dev/zero' is not a regular file"},
        HostileFileCase{"video_without_its_index", "play", "cut.mp4",
                        "'cut.mp4' is not a video FFmpeg can read"},
        HostileFileCase{"noise_as_video", "play", "noise.mkv",
                        "'noise.mkv' is not a video FFmpeg can read"},
        HostileFileCase{"empty_video", "play", "empty.mp4",
                        "'empty.mp4' is not a video FFmpeg can read"},
        HostileFileCase{"playlist", "play", "list.m3u8",
                        "'list.m3u8' refers to other files or addresses, which tevlcd does not "
                        "follow"},
        HostileFileCase{"concat_script", "play", "list.ffconcat",
                        "'list.ffconcat' refers to other files or addresses, which tevlcd does "
                        "not follow"},
        HostileFileCase{"audio_only", "play", "tone.wav", "'tone.wav' holds no video"},
        HostileFileCase{"huge_video_frames", "play", "huge.mkv",
                        "'huge.mkv' has frames of 6000 x 3000, more than the 16 megapixels "
                        "tevlcd takes in a video"}),
    [](const auto& info) { return std::string(info.param.name); });

// A clip cut in the middle of its frames (its index first, as for the web):
// the frames before the cut play, and the tool says the file is damaged.
TEST_F(CliTest, TruncatedVideoPlaysWhatDecodedAndSaysSo) {
  const ProcessResult made =
      RunProcess("ffmpeg",
                 {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=size=320x240:rate=25", "-frames:v", "50", "-c:v", "libx264", "-preset",
                  "ultrafast", "-movflags", "+faststart", "whole.mp4"},
                 dir_);
  ASSERT_EQ(made.status, 0) << "is ffmpeg installed?\n" << Said(made);
  std::ifstream in(path("whole.mp4"), std::ios::binary);
  const std::string clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WriteBytes(path("cut.mp4"), clip.substr(0, clip.size() * 2 / 3));
  const ProcessResult result = run({"--simulate", "1", "play", "cut.mp4"});
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_NE(result.err.find("tevlcd: 'cut.mp4' is damaged or truncated: what decoded was played"),
            std::string::npos)
      << Said(result);
  EXPECT_EQ(result.out.find("played "), 0u) << Said(result);
  EXPECT_EQ(result.out.find("played 50 frames"), std::string::npos) << Said(result);
  EXPECT_TRUE(panelPicture(0)) << Said(result);
}

TEST_F(CliTest, TruncatedAnimationPlaysWhatDecodedAndSaysSo) {
  const PanelSize& panel = SimulatedPanelSize();
  std::vector<GifFrame> frames;
  // Each frame has a grey of its own, so the picture left on the panel tells which frame was
  // played last.
  const std::uint8_t greys[] = {0x10, 0x50, 0x90, 0xD0};
  for (const std::uint8_t g : greys) {
    Picture picture(panel.width, panel.height);
    for (int y = 0; y < panel.height; ++y) {
      for (int x = 0; x < panel.width; ++x) picture.set(x, y, {g, g, g});
    }
    frames.push_back({picture, 4});
  }
  WriteGif(path("whole.gif"), frames);
  // The four frames take the same number of bytes, each close to a quarter of the file. Dropping
  // an eighth therefore removes about half of the last frame and leaves the first three untouched.
  std::ifstream in(path("whole.gif"), std::ios::binary);
  const std::string gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Cut inside the last frame: the file holds three whole frames.
  WriteBytes(path("cut.gif"), gif.substr(0, gif.size() - gif.size() / 8));

  const ProcessResult result = run({"--simulate", "1", "play", "cut.gif"});
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_NE(result.err.find("'cut.gif' is truncated: playing the 3 frames that decoded"),
            std::string::npos)
      << Said(result);
  // The two streams are joined, so the test does not depend on which of them carries the summary.
  EXPECT_NE((result.out + result.err).find("played 3 frames"), std::string::npos) << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  // 0x90 is the grey of the third frame, the last whole one. The parentheses around Rgb keep the
  // macro from splitting its arguments at the commas.
  EXPECT_EQ(shown->at(panel.width / 2, panel.height / 2), (Rgb{0x90, 0x90, 0x90}));
}

}  // namespace
}  // namespace tevclitest
