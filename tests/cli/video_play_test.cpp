// `play` of video files and animated WebP: clips made here by ffmpeg from its
// test sources, played on a simulated panel with a capture, and every frame
// the panel got compared with ffmpeg's own decode of the clip, fitted the
// same way: the panel's frame N must be the clip's frame at that time, sent
// within 1 ms of its presentation time in virtual time.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli_test.h"

namespace tevclitest {
namespace {

// A frame the panel got, from the capture: its time and its bytes.
struct Captured {
  std::uint64_t micros = 0;
  std::vector<std::uint8_t> rgb;
};

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The bulk OUT submissions of a usbmon capture: a 24-byte file header, then
// records of a 16-byte header, the 64-byte usbmon header and the data.
std::vector<Captured> BulkFrames(const std::string& pcap) {
  const std::string bytes = ReadAll(pcap);
  std::vector<Captured> frames;
  for (std::size_t at = 24; at + 16 <= bytes.size();) {
    const auto seconds = At<std::uint32_t>(bytes, at);
    const auto micros = At<std::uint32_t>(bytes, at + 4);
    const auto length = At<std::uint32_t>(bytes, at + 8);
    const std::size_t record = at + 16;
    at = record + length;
    if (at > bytes.size() || length < 64) break;
    const char type = bytes[record + 8];
    const auto transfer = static_cast<std::uint8_t>(bytes[record + 9]);
    const auto endpoint = static_cast<std::uint8_t>(bytes[record + 10]);
    if (type != 'S' || transfer != 3 || (endpoint & 0x80) != 0) continue;
    Captured frame;
    frame.micros = std::uint64_t(seconds) * 1000000 + micros;
    frame.rgb.assign(bytes.begin() + std::ptrdiff_t(record + 64),
                     bytes.begin() + std::ptrdiff_t(at));
    frames.push_back(std::move(frame));
  }
  return frames;
}

double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::uint64_t(std::abs(a[i] - b[i]));
  return double(sum) / double(a.size());
}

// The reference frame closest to `frame`, and how far it is.
std::pair<std::size_t, double> Closest(const std::vector<std::uint8_t>& frame,
                                       const std::vector<std::vector<std::uint8_t>>& references) {
  std::pair<std::size_t, double> best{0, 1e9};
  for (std::size_t i = 0; i < references.size(); ++i) {
    const double d = MeanDifference(frame, references[i]);
    if (d < best.second) best = {i, d};
  }
  return best;
}

enum class Fit { Contain, Cover, Stretch };

// ffmpeg's filter for what the tool makes of a `width` x `height` picture
// (as seen) on the panel.
std::string FitFilter(int width, int height, Fit fit) {
  const PanelSize& panel = SimulatedPanelSize();
  const std::string size = std::to_string(panel.width) + ":" + std::to_string(panel.height);
  if (fit == Fit::Stretch) return "scale=" + size + ":flags=lanczos,format=rgb24";
  const double sx = double(panel.width) / width;
  const double sy = double(panel.height) / height;
  const double s = fit == Fit::Contain ? std::min(sx, sy) : std::max(sx, sy);
  const long w = std::max(1L, std::lround(width * s));
  const long h = std::max(1L, std::lround(height * s));
  const std::string scaled =
      "scale=" + std::to_string(w) + ":" + std::to_string(h) + ":flags=lanczos,format=rgb24,";
  if (fit == Fit::Cover) return scaled + "crop=" + size;
  return scaled + "pad=" + size + ":" + std::to_string((panel.width - w) / 2) + ":" +
         std::to_string((panel.height - h) / 2) + ":black";
}

class VideoTest : public CliTest {
 protected:
  // Runs ffmpeg quietly in the test's folder; fails the test when it fails.
  void ffmpeg(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-nostdin", "-v", "error", "-y"});
    const ProcessResult made = RunProcess("ffmpeg", arguments, dir_);
    ASSERT_EQ(made.status, 0) << "is ffmpeg installed?\n" << Said(made);
  }

  // The frames ffmpeg decodes from `input` (its input options and file),
  // each fitted by `filter`, one a presentation time.
  std::vector<std::vector<std::uint8_t>> reference(std::vector<std::string> input,
                                                   const std::string& filter) const {
    input.insert(input.end(), {"-vf", filter, "-vsync", "passthrough", "-pix_fmt", "rgb24", "-f",
                               "rawvideo", "reference.rgb"});
    ffmpeg(input);
    const std::string bytes = ReadAll(path("reference.rgb"));
    const PanelSize& panel = SimulatedPanelSize();
    const std::size_t size = std::size_t(panel.width) * panel.height * 3;
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
      frames.emplace_back(bytes.begin() + std::ptrdiff_t(at),
                          bytes.begin() + std::ptrdiff_t(at + size));
    }
    return frames;
  }

  // The presentation times of a clip's frames, in microseconds from the first.
  std::vector<std::int64_t> presentationTimes(const std::string& clip) const {
    const ProcessResult probed =
        RunProcess("ffprobe",
                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                    "frame=best_effort_timestamp_time", "-of", "csv=p=0", clip},
                   dir_);
    EXPECT_EQ(probed.status, 0) << Said(probed);
    std::vector<std::int64_t> times;
    std::istringstream lines(probed.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) times.push_back(std::llround(std::stod(line) * 1e6));
    }
    if (!times.empty()) {
      const std::int64_t first = times.front();
      for (std::int64_t& t : times) t -= first;
    }
    return times;
  }

  ProcessResult play(const std::string& clip, const std::vector<std::string>& options) const {
    std::vector<std::string> args = {"--simulate", "1", "--pcap", "play.pcap", "play", clip};
    args.insert(args.end(), options.begin(), options.end());
    return run(args);
  }
};

struct ClipCase {
  const char* name;
  // ffmpeg's arguments after -y, writing the clip; a second run remuxes it.
  std::vector<std::vector<std::string>> make;
  const char* clip;
  int width, height;  // as seen, after a rotation tag
  Fit fit;
  std::vector<std::string> options;  // play's
  // The frames that go out, as indexes into the clip's frames, each due at
  // that frame's time; empty: every frame once.
  std::vector<int> sent = {};
  // With --fps: each frame's time is its place times this; 0: the clip's times.
  std::int64_t fpsMicros = 0;
  // The clip's frames come from this lossless source instead of its decode
  // (ffmpeg reads no animated WebP).
  std::vector<std::string> source = {};
  // ffmpeg's filters before the fit, for what the tool does first (--rotate).
  std::string before = {};
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Testsrc(const std::string& options, const std::string& seconds) {
  return {"-f", "lavfi", "-i", "testsrc=" + options, "-t", seconds};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ClipTest : public VideoTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipTest, EveryFrameIsTheClipsFrameAtItsTime) {
  const ClipCase& c = GetParam();
  for (const std::vector<std::string>& step : c.make) ffmpeg(step);
  const std::vector<std::vector<std::uint8_t>> frames =
      reference(c.source.empty() ? std::vector<std::string>{"-i", c.clip} : c.source,
                c.before + FitFilter(c.width, c.height, c.fit));
  ASSERT_GE(frames.size(), 2u);
  std::vector<std::int64_t> times =
      c.source.empty() ? presentationTimes(c.clip) : std::vector<std::int64_t>{};
  if (times.empty()) {
    // The lossless source's frames are 1/10 s apart.
    for (std::size_t i = 0; i < frames.size(); ++i) times.push_back(std::int64_t(i) * 100000);
  }
  ASSERT_EQ(times.size(), frames.size());

  const ProcessResult result = play(c.clip, c.options);
  ASSERT_EQ(result.status, 0) << Said(result);
  const std::vector<Captured> got = BulkFrames(path("play.pcap"));
  std::vector<int> sent = c.sent;
  if (sent.empty()) {
    for (std::size_t i = 0; i < frames.size(); ++i) sent.push_back(int(i));
  }
  ASSERT_EQ(got.size(), sent.size()) << Said(result);
  // A video says how many it dropped; an animation drops none.
  const bool video = result.out.find(" dropped") != std::string::npos;
  if (video) {
    EXPECT_NE(result.out.find("; 0 frames dropped"), std::string::npos) << Said(result);
  }

  // A loop starts after the last frame of the one before has had its time.
  const std::int64_t loopMicros = times.back() + (times.back() - times[times.size() - 2]);
  std::int64_t offset = 0;
  std::int64_t firstDue = 0;
  for (std::size_t k = 0; k < sent.size(); ++k) {
    if (k > 0 && sent[k] <= sent[k - 1]) offset += loopMicros - times[std::size_t(sent[0])];
    const std::int64_t due =
        c.fpsMicros != 0 ? std::int64_t(k) * c.fpsMicros : offset + times[std::size_t(sent[k])];
    if (k == 0) firstDue = due;
    const auto [index, difference] = Closest(got[k].rgb, frames);
    EXPECT_EQ(int(index), sent[k]) << "frame " << k << " shows the clip's frame " << index;
    EXPECT_LT(difference, 6.0) << "frame " << k << " is far from every frame of the clip";
    const std::int64_t at = std::int64_t(got[k].micros - got[0].micros);
    EXPECT_LE(std::llabs(at - (due - firstDue)), 1000)
        << "frame " << k << " went out at " << at << " us, due at " << due - firstDue;
  }
}

const std::vector<std::string> kH264 = {"-c:v",      "libx264",  "-preset",
                                        "ultrafast", "-pix_fmt", "yuv420p"};

INSTANTIATE_TEST_SUITE_P(
    Clips, ClipTest,
    ::testing::Values(
        ClipCase{"mp4_h264_wide_contained",
                 {Join(Join(Testsrc("size=640x360:rate=25", "1.2"), kH264), {"wide.mp4"})},
                 "wide.mp4",
                 640,
                 360,
                 Fit::Contain,
                 {}},
        ClipCase{"mkv_4_by_3_covered",
                 {Join(Join(Testsrc("size=400x300:rate=30", "0.8"), kH264), {"clip.mkv"})},
                 "clip.mkv",
                 400,
                 300,
                 Fit::Cover,
                 {"--fit", "cover"}},
        ClipCase{"webm_vp8_stretched",
                 {Join(Testsrc("size=160x90:rate=15", "1.4"),
                       {"-c:v", "libvpx", "-deadline", "realtime", "-b:v", "1M", "clip.webm"})},
                 "clip.webm",
                 160,
                 90,
                 Fit::Stretch,
                 {"--fit", "stretch"}},
        ClipCase{"gif_through_its_own_decoder",
                 {Join(Testsrc("size=200x150:rate=20", "0.6"), {"clip.gif"})},
                 "clip.gif",
                 200,
                 150,
                 Fit::Contain,
                 {}},
        // The display matrix turns it a quarter clockwise: seen 360 wide, 640 high.
        ClipCase{"mp4_with_a_rotation_tag",
                 {Join(Join(Testsrc("size=640x360:rate=25", "0.8"), kH264), {"plain.mp4"}),
                  {"-i", "plain.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", "turned.mp4"}},
                 "turned.mp4",
                 360,
                 640,
                 Fit::Contain,
                 {}},
        // Frames 40 ms apart, then 120 ms apart.
        ClipCase{"mkv_variable_frame_rate",
                 {Join(Join(Testsrc("size=320x180:rate=25", "1"), kH264),
                       {"-vf", "setpts='if(lt(N,10),N*0.04,0.4+(N-10)*0.12)/TB'", "-vsync", "vfr",
                        "vfr.mkv"})},
                 "vfr.mkv",
                 320,
                 180,
                 Fit::Contain,
                 {}},
        ClipCase{"looped_twice",
                 {Join(Join(Testsrc("size=320x240:rate=10", "0.5"), kH264), {"loop.mp4"})},
                 "loop.mp4",
                 320,
                 240,
                 Fit::Contain,
                 {"--loop", "2"},
                 {0, 1, 2, 3, 4, 0, 1, 2, 3, 4}},
        ClipCase{"start_and_duration",
                 {Join(Join(Testsrc("size=320x240:rate=10", "1.5"), kH264), {"part.mp4"})},
                 "part.mp4",
                 320,
                 240,
                 Fit::Contain,
                 {"--start", "0.4", "--duration", "0:00.5"},
                 {4, 5, 6, 7, 8}},
        ClipCase{"fps_overrides_the_times",
                 {Join(Join(Testsrc("size=320x240:rate=10", "0.6"), kH264), {"fps.mp4"})},
                 "fps.mp4",
                 320,
                 240,
                 Fit::Contain,
                 {"--fps", "40"},
                 {0, 1, 2, 3, 4, 5},
                 25000},
        ClipCase{"rotate_option_after_the_tag",
                 {Join(Join(Testsrc("size=640x360:rate=25", "0.4"), kH264), {"plain.mp4"}),
                  {"-i", "plain.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", "turned.mp4"}},
                 "turned.mp4",
                 640,
                 360,
                 Fit::Contain,
                 {"--rotate", "90"},
                 {},
                 0,
                 {},
                 "transpose=clock,"},
        ClipCase{"brightness_halved",
                 {Join(Join(Testsrc("size=320x240:rate=10", "0.4"), kH264), {"dim.mp4"})},
                 "dim.mp4",
                 320,
                 240,
                 Fit::Contain,
                 {"--brightness", "50"},
                 {},
                 0,
                 {},
                 "lutyuv=y=(val-16)*0.5+16:u=(val-128)*0.5+128:v=(val-128)*0.5+128,"},
        ClipCase{"animated_webp",
                 {Join(Testsrc("size=240x160:rate=10", "0.5"),
                       {"-c:v", "libwebp_anim", "-lossless", "1", "-loop", "0", "anim.webp"})},
                 "anim.webp",
                 240,
                 160,
                 Fit::Contain,
                 {},
                 {},
                 0,
                 Testsrc("size=240x160:rate=10", "0.5")}),
    [](const auto& info) { return std::string(info.param.name); });

// A clip faster than the link: the frames that cannot go out in their time
// are dropped, and each that goes is the clip's frame at the time it goes.
TEST_F(VideoTest, FramesTheLinkCannotKeepUpWithAreDropped) {
  const int rate = 250;  // the simulated link takes about 6 ms a frame
  // testsrc's frames at 25 a second, each told apart from the next, played at 250.
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-frames:v", "100", "-pix_fmt",
          "yuv420p", "-f", "rawvideo", "fast.yuv"});
  ffmpeg(Join({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "320x240", "-framerate", "250", "-i",
               "fast.yuv"},
              Join(kH264, {"fast.mkv"})));
  const auto frames = reference({"-i", "fast.mkv"}, FitFilter(320, 240, Fit::Contain));
  ASSERT_EQ(frames.size(), 100u);
  const ProcessResult result = play("fast.mkv", {});
  ASSERT_EQ(result.status, 0) << Said(result);
  const std::vector<Captured> got = BulkFrames(path("play.pcap"));
  const std::size_t dropped = frames.size() - got.size();
  EXPECT_GT(dropped, 20u);
  EXPECT_NE(result.out.find("; " + std::to_string(dropped) + " frames dropped"), std::string::npos)
      << Said(result);
  for (std::size_t k = 0; k < got.size(); ++k) {
    const std::uint64_t at = got[k].micros - got[0].micros;
    const std::size_t due = std::size_t(at * rate / 1000000);
    EXPECT_EQ(Closest(got[k].rgb, frames).first, due) << "frame " << k << " at " << at << " us";
  }

  const ProcessResult json = run({"--simulate", "1", "--json", "play", "fast.mkv"});
  ASSERT_EQ(json.status, 0) << Said(json);
  EXPECT_NE(json.out.find("\"dropped\": " + std::to_string(dropped)), std::string::npos)
      << Said(json);
  EXPECT_NE(json.out.find("\"source_frames_per_second\": 250.0"), std::string::npos) << Said(json);
}

// 1280 x 720 raw frames, given their size, are fitted as a picture would be.
TEST_F(VideoTest, RawFramesOfAnotherSizeAreFitted) {
  ffmpeg(Join(Testsrc("size=1280x720:rate=25", "0.12"),
              {"-pix_fmt", "rgb24", "-f", "rawvideo", "frames.rgb"}));
  const auto frames =
      reference({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "1280x720", "-i", "frames.rgb"},
                FitFilter(1280, 720, Fit::Contain));
  ASSERT_EQ(frames.size(), 3u);
  const ProcessResult result = run({"--simulate", "1", "--pcap", "play.pcap", "play", "--raw",
                                    "frames.rgb", "--size", "1280x720"});
  ASSERT_EQ(result.status, 0) << Said(result);
  const std::vector<Captured> got = BulkFrames(path("play.pcap"));
  ASSERT_EQ(got.size(), 3u) << Said(result);
  for (std::size_t k = 0; k < got.size(); ++k) {
    const auto [index, difference] = Closest(got[k].rgb, frames);
    EXPECT_EQ(index, k);
    // The tool scales in linear light, ffmpeg in its encoded values: edges differ a little.
    EXPECT_LT(difference, 6.0) << "frame " << k;
  }
}

// Frames of another size than --size says: the byte count gives it away.
TEST_F(VideoTest, RawFramesOfTheWrongSizeAreReported) {
  ffmpeg(Join(Testsrc("size=640x360:rate=25", "0.08"),
              {"-pix_fmt", "rgb24", "-f", "rawvideo", "frames.rgb"}));
  const ProcessResult result =
      run({"--simulate", "1", "play", "--raw", "frames.rgb", "--size", "1280x720"});
  EXPECT_EQ(result.status, 1) << Said(result);
  EXPECT_NE(result.err.find("'frames.rgb' ended inside a frame: 1382400 of its 2764800 bytes "
                            "came and were not sent (frames of 1280 x 720 RGB888 were read; "
                            "--size WxH gives their size)"),
            std::string::npos)
      << Said(result);
}

// FFmpeg's own messages stay off both outputs unless asked for; the tool's
// message names the file and carries what FFmpeg said about the failure.
TEST_F(VideoTest, FfmpegSpeaksOnlyWhenAskedOrWhenItExplainsAFailure) {
  ffmpeg(Join(Join(Testsrc("size=320x240:rate=25", "0.4"), kH264), {"clip.mp4"}));
  const std::string clip = ReadAll(path("clip.mp4"));
  std::ofstream(path("cut.mp4"), std::ios::binary) << clip.substr(0, clip.size() / 3);
  const ProcessResult quiet = play("cut.mp4", {});
  EXPECT_EQ(quiet.status, 1) << Said(quiet);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err,
            "tevlcd: 'cut.mp4' is not a video FFmpeg can read: Invalid data found "
            "when processing input (FFmpeg: moov atom not found)\n");

  const ProcessResult fine = play("clip.mp4", {});
  ASSERT_EQ(fine.status, 0) << Said(fine);
  EXPECT_EQ(fine.err.find("FFmpeg"), std::string::npos) << Said(fine);
  const ProcessResult verbose = play("cut.mp4", {"--verbose"});
  EXPECT_NE(verbose.err.find("tevlcd: FFmpeg: moov atom not found\n"), std::string::npos)
      << Said(verbose);
}

// On a panel, in real time: a signal ends a video that loops for ever, with
// its stream closed and the summary.
TEST_F(VideoTest, ASignalEndsAVideoCleanly) {
  ffmpeg(Join(Join(Testsrc("size=320x240:rate=25", "0.4"), kH264), {"clip.mp4"}));
  setenv("TEVLCD_SCRIPT_LOG", path("calls.log").c_str(), 1);
  const ProcessResult result = run(
      {"--library", TEVLCD_SCRIPTED_LIBRARY, "play", "clip.mp4", "--loop", "0"},
      [this] { return ReadAll(path("calls.log")).find("send 0 3\n") != std::string::npos; },
      SIGTERM);
  unsetenv("TEVLCD_SCRIPT_LOG");
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(result.out.find("stopped by SIGTERM after "), 0u) << Said(result);
  const std::string calls = ReadAll(path("calls.log"));
  EXPECT_EQ(calls.rfind("open 0\n", 0), 0u) << calls;
  EXPECT_NE(calls.find("\nclose 0\n"), std::string::npos) << calls;
}

// A start past the clip's end plays nothing and says so.
TEST_F(VideoTest, AStartPastTheEndIsReported) {
  ffmpeg(Join(Join(Testsrc("size=320x240:rate=25", "0.4"), kH264), {"clip.mp4"}));
  const ProcessResult result = play("clip.mp4", {"--start", "5"});
  EXPECT_EQ(result.status, 1) << Said(result);
  EXPECT_NE(result.err.find("tevlcd: 'clip.mp4' has no frame to play from --start on\n"),
            std::string::npos)
      << Said(result);
}

}  // namespace
}  // namespace tevclitest
