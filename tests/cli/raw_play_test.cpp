// `play --raw`: back-to-back RGB888 frames from a file or a pipe, each sent as
// soon as it is complete, through a stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "cli_test.h"

namespace tevclitest {
namespace {

std::size_t FrameBytes() {
  const PanelSize& panel = SimulatedPanelSize();
  return std::size_t(panel.width) * panel.height * 3;
}

// `count` frames of noise, each from its own seed, back to back.
std::vector<std::uint8_t> NoiseFrames(int count, std::size_t extra = 0) {
  std::vector<std::uint8_t> bytes(FrameBytes() * count + extra);
  std::mt19937 random(11);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::uint8_t> LastFrameOf(const std::vector<std::uint8_t>& bytes) {
  const std::size_t whole = bytes.size() / FrameBytes() * FrameBytes();
  return std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(whole - FrameBytes()),
                                   bytes.begin() + std::ptrdiff_t(whole));
}

TEST_F(CliTest, RawFramesFromAFileGoOutInOrderAtTheirRate) {
  const std::vector<std::uint8_t> frames = NoiseFrames(3);
  WriteBytes(path("frames.rgb"), frames);
  const ProcessResult result =
      run({"--simulate", "1", "--trace", "-", "play", "--raw", "frames.rgb", "--fps", "50"});
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(result.out.find("played 3 frames to panel 0; 50.0 frames a second"), 0u)
      << Said(result);
  EXPECT_NE(result.err.find("bulk 3 frames (" + std::to_string(frames.size()) + " bytes)"),
            std::string::npos)
      << Said(result);
  // A file ends: it may be traced.
  int traced = 0;
  for (std::size_t at = 0; (at = result.err.find("bulk transfer out", at)) != std::string::npos;
       ++at) {
    ++traced;
  }
  EXPECT_EQ(traced, 3) << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  EXPECT_TRUE(shown->rgb == LastFrameOf(frames)) << "not the last frame";
}

// A partial frame at the end is not sent: the whole frames are, then the tool
// says how much was left and exits with 1.
TEST_F(CliTest, RawFramesEndingInsideAFrameSendTheWholeOnesAndFail) {
  const std::vector<std::uint8_t> frames = NoiseFrames(2, 1000);
  WriteBytes(path("frames.rgb"), frames);
  const ProcessResult result = run({"--simulate", "1", "play", "--raw", "frames.rgb"});
  EXPECT_EQ(result.status, 1) << Said(result);
  EXPECT_EQ(result.out.find("played 2 frames to panel 0"), 0u) << Said(result);
  EXPECT_NE(result.err.find("'frames.rgb' ended inside a frame: 1000 of its " +
                            std::to_string(FrameBytes()) + " bytes came and were not sent"),
            std::string::npos)
      << Said(result);
  EXPECT_NE(result.err.find("bulk 2 frames (" + std::to_string(2 * FrameBytes()) + " bytes)"),
            std::string::npos)
      << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  EXPECT_TRUE(shown->rgb == LastFrameOf(frames));
}

// What the README shows: ffmpeg writing a 16:9 clip's frames, paced with
// -re and scaled keeping the aspect ratio, into the tool's standard input.
// The panel ends with ffmpeg's last frame, byte for byte, between bars.
TEST_F(CliTest, FfmpegDrivesThePanelThroughAPipe) {
  const PanelSize& panel = SimulatedPanelSize();
  const int frames = 12;
  const std::string size = std::to_string(panel.width) + ":" + std::to_string(panel.height);
  const std::string pipeline =
      "ffmpeg -nostdin -v error -re -f lavfi -i testsrc=size=640x360:rate=25 -frames:v " +
      std::to_string(frames) + " -vf \"scale=" + size +
      ":force_original_aspect_ratio=decrease,pad=" + size +
      ":-1:-1\" -pix_fmt rgb24 -f rawvideo - | tee ffmpeg.rgb | \"$0\" --simulate 1 play --raw -";
  const ProcessResult result = RunProcess("sh", {"-c", pipeline, TEVLCD_TOOL}, dir_);
  ASSERT_EQ(result.status, 0) << Said(result);
  const std::vector<std::uint8_t> written = ReadBytes(path("ffmpeg.rgb"));
  ASSERT_EQ(written.size(), frames * FrameBytes()) << "is ffmpeg installed?\n" << Said(result);
  EXPECT_EQ(result.out.find("played " + std::to_string(frames) + " frames to panel 0"), 0u)
      << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  EXPECT_TRUE(shown->rgb == LastFrameOf(written)) << "not ffmpeg's last frame";
  // Bars above and below the 16:9 picture: the aspect ratio was kept.
  EXPECT_EQ(shown->at(panel.width / 2, 2), (Rgb{0, 0, 0}));
  EXPECT_EQ(shown->at(panel.width / 2, panel.height - 3), (Rgb{0, 0, 0}));
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A frame goes out as soon as it has come, while the pipe stays open; a
// SIGTERM while the tool waits for the next one ends play cleanly.
TEST_F(CliTest, RawFramesGoOutAsTheyComeAndASignalEndsTheWait) {
  setenv("TEVLCD_SCRIPT_LOG", path("calls.log").c_str(), 1);
  ASSERT_EQ(mkfifo(path("frames").c_str(), 0600), 0);
  // Held open for writing all along, so that the tool never sees the end.
  const int writer = open(path("frames").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const std::vector<std::uint8_t> frame = NoiseFrames(1);
  // More than a pipe holds: written while the tool reads.
  std::thread feed([&] {
    std::size_t done = 0;
    while (done < frame.size()) {
      const ssize_t n = write(writer, frame.data() + done, frame.size() - done);
      if (n <= 0) break;
      done += std::size_t(n);
    }
  });
  const ProcessResult result = run(
      {"--library", TEVLCD_SCRIPTED_LIBRARY, "play", "--raw", "frames"},
      [this] { return Contains(Lines(path("calls.log")), "send 0 1"); }, SIGTERM);
  feed.join();
  close(writer);
  unsetenv("TEVLCD_SCRIPT_LOG");
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(result.out.find("stopped by SIGTERM after 1 frame to panel 0"), 0u) << Said(result);
  EXPECT_EQ(Lines(path("calls.log")), (std::vector<std::string>{"open 0", "send 0 1", "close 0"}));
}

// A FIFO that nothing writes to yet is waited on as a pipe is: the stream
// opens, and a signal ends the wait with the summary and exit status 0.
TEST_F(CliTest, ASignalEndsTheWaitForAFifoWithoutAWriter) {
  setenv("TEVLCD_SCRIPT_LOG", path("calls.log").c_str(), 1);
  ASSERT_EQ(mkfifo(path("frames").c_str(), 0600), 0);
  const ProcessResult result = run(
      {"--library", TEVLCD_SCRIPTED_LIBRARY, "play", "--raw", "frames"},
      [this] { return Contains(Lines(path("calls.log")), "open 0"); }, SIGTERM);
  unsetenv("TEVLCD_SCRIPT_LOG");
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(result.out.find("stopped by SIGTERM after 0 frames to panel 0"), 0u) << Said(result);
  EXPECT_EQ(Lines(path("calls.log")), (std::vector<std::string>{"open 0", "close 0"}));
}

}  // namespace
}  // namespace tevclitest
