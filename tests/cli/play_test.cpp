// `play`: the frames of a GIF or a folder go over a stream, in order, each
// one bulk transfer followed by a 0x7F report, paced in virtual time, and
// Ctrl-C ends the stream cleanly.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli_test.h"
#include "gif_writer.h"

namespace tevclitest {
namespace {

// Greys, told apart in the trace by their first byte; the hex trace folds
// their runs of equal lines into one.
const Rgb kColours[] = {
    {0x10, 0x10, 0x10}, {0x30, 0x30, 0x30}, {0x50, 0x50, 0x50}, {0x70, 0x70, 0x70}};
const Rgb kBottom{0xC0, 0xC0, 0xC0};
const Rgb kMarker{0xE0, 0x40, 0x10};

// A panel-sized frame: its colour over the top half, the same grey for every
// frame below, and a marker in the bottom-right corner, so that a frame
// turned, shifted or with its bytes swapped shows.
Picture FramePicture(int colour) {
  const PanelSize& panel = SimulatedPanelSize();
  Picture picture(panel.width, panel.height);
  for (int y = 0; y < panel.height; ++y) {
    for (int x = 0; x < panel.width; ++x) {
      const bool marker = x >= panel.width - 16 && y >= panel.height - 16;
      picture.set(x, y, marker ? kMarker : y < panel.height / 2 ? kColours[colour] : kBottom);
    }
  }
  return picture;
}

std::string Hex(Rgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x %02x %02x", c.r, c.g, c.b);
  return text;
}

// The trace reduced to one token an event: "bulk" and the first pixel,
// "out"/"in" and the report's command byte (the one after the report ID).
std::vector<std::string> TraceTokens(const std::string& out) {
  const std::regex heading(R"(panel 0  (bulk transfer out|HID report out|HID report in)  )");
  const std::regex firstLine(R"(^    00000000  ([0-9a-f]{2}) ([0-9a-f]{2}) ([0-9a-f]{2}))");
  std::vector<std::string> tokens;
  std::istringstream lines(out);
  std::string kind;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, heading)) {
      kind = m[1];
    } else if (!kind.empty() && std::regex_search(line, m, firstLine)) {
      if (kind == "bulk transfer out") {
        tokens.push_back("bulk " + m[1].str() + " " + m[2].str() + " " + m[3].str());
      } else {
        tokens.push_back((kind == "HID report out" ? "out " : "in ") + m[2].str());
      }
      kind.clear();
    }
  }
  return tokens;
}

// The frames that a panel that had no start-up yet must see for `colours`.
std::vector<std::string> ExpectedTokens(const std::vector<int>& colours) {
  std::vector<std::string> tokens = {"out d0", "in d0", "out 51", "out 7f"};
  for (const int c : colours) {
    tokens.push_back("bulk " + Hex(kColours[c]));
    tokens.push_back("out 7f");
  }
  return tokens;
}

std::string AccountLine(int panel, int frames) {
  const PanelSize& size = SimulatedPanelSize();
  const std::uint64_t frameBytes = std::uint64_t(size.width) * size.height * 3;
  return "panel " + std::to_string(panel) + ": HID reports " + std::to_string(3 + frames) +
         " out, 1 in (" + std::to_string((4 + frames) * 65) + " bytes); bulk " +
         std::to_string(frames) + " frames (" + std::to_string(frames * frameBytes) + " bytes)";
}

// The rate the closing line gives; negative when it gives none.
double FramesASecond(const std::string& out) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(R"(([0-9.]+) frames a second over)"))) return -1;
  return std::stod(m[1]);
}

class PlayFiles : public CliTest {
 protected:
  // A GIF of the given colours, each shown `centiseconds`.
  std::string gif(const std::vector<int>& colours, int centiseconds = 4) const {
    std::vector<GifFrame> frames;
    for (const int c : colours) frames.push_back({FramePicture(c), centiseconds});
    WriteGif(path("play.gif"), frames);
    return path("play.gif");
  }
  // A folder with a PNG for each (name, colour), written in the order given,
  // and a file that is no picture.
  std::string folder(const std::vector<std::pair<std::string, int>>& files) const {
    const std::string dir = path("frames");
    std::filesystem::create_directory(dir);
    for (const auto& [name, colour] : files) {
      WritePicture(dir + "/" + name, FramePicture(colour), "png");
    }
    std::ofstream(dir + "/notes.txt") << "not a picture\n";
    return dir;
  }
};

struct PlayCase {
  const char* name;
  bool fromFolder;
  std::vector<std::string> options;
  std::vector<int> sent;  // the colours of the frames, in the order they go out
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

class PlayTest : public PlayFiles, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayTest, EveryFrameGoesOutInOrderAfterOneStartUp) {
  const PlayCase& c = GetParam();
  // The folder's files are written out of order; their names give the order.
  const std::string source =
      c.fromFolder ? folder({{"b.png", 1}, {"c10.png", 2}, {"a.png", 0}, {"c2.png", 3}})
                   : gif({0, 1, 2});
  std::vector<std::string> args = {"--simulate", "1", "--trace", "-", "play", source};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ProcessResult result = run(args);
  ASSERT_EQ(result.status, 0) << Said(result);

  // The trace and the account go to standard error; standard output has the
  // closing line alone.
  EXPECT_EQ(TraceTokens(result.err), ExpectedTokens(c.sent));
  const int frames = static_cast<int>(c.sent.size());
  EXPECT_NE(result.err.find(AccountLine(0, frames)), std::string::npos) << Said(result);
  const std::string total = std::to_string(frames);
  EXPECT_NE(result.err.find("frame " + total + "/" + total), std::string::npos) << Said(result);
  EXPECT_EQ(result.out.find("played " + total + " frames to panel 0"), 0u) << Said(result);
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << Said(result);

  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  EXPECT_TRUE(shown->rgb == FramePicture(c.sent.back()).rgb) << "not the last frame";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PlayTest,
    ::testing::Values(PlayCase{"gif_once", false, {}, {0, 1, 2}},
                      PlayCase{"gif_twice", false, {"--loop", "2"}, {0, 1, 2, 0, 1, 2}},
                      PlayCase{"folder_by_name", true, {}, {0, 1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RateCase {
  const char* name;
  bool fromFolder;
  std::vector<std::string> options;
  double low, high;      // the frame rate reached, in virtual time
  int centiseconds = 4;  // each GIF frame's delay
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class RateTest : public PlayFiles, public ::testing::WithParamInterface<RateCase> {};

// Under the link model a 320 x 240 frame takes 230400 / 40 MB/s + 125 us and
// its report 125 us: 166.4 frames a second at most.
TEST_P(RateTest, FramesGoAtTheirRateInVirtualTime) {
  const RateCase& c = GetParam();
  const std::string source = c.fromFolder ? folder({{"1.png", 0}, {"2.png", 1}, {"3.png", 2}})
                                          : gif({0, 1, 2, 3}, c.centiseconds);
  std::vector<std::string> args = {"--simulate", "1", "play", source, "--loop", "3"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ProcessResult result = run(args);
  ASSERT_EQ(result.status, 0) << Said(result);
  const double rate = FramesASecond(result.out);
  EXPECT_GE(rate, c.low) << Said(result);
  EXPECT_LE(rate, c.high) << Said(result);
  EXPECT_NE(result.out.find("of virtual time"), std::string::npos) << Said(result);
}

INSTANTIATE_TEST_SUITE_P(
    Pacing, RateTest,
    ::testing::Values(RateCase{"gif_delays", false, {}, 24.95, 25.05},
                      // A frame without a delay stays 100 ms, as viewers show it.
                      RateCase{"gif_without_delays", false, {}, 9.95, 10.05, 0},
                      RateCase{"fps_overrides_delays", false, {"--fps", "10"}, 9.95, 10.05},
                      RateCase{"fps_fraction", false, {"--fps", "62.5"}, 62.4, 62.55},
                      RateCase{"folder_default", true, {}, 9.95, 10.05},
                      RateCase{"folder_fps", true, {"--fps", "40"}, 39.95, 40.05},
                      RateCase{"faster_than_the_link", false, {"--fps", "1000"}, 150, 166.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayFiles, AllPlaysEveryFrameOnEveryPanel) {
  const ProcessResult result = run({"--simulate", "2", "--all", "play", gif({2, 0})});
  ASSERT_EQ(result.status, 0) << Said(result);
  for (int panel = 0; panel < 2; ++panel) {
    EXPECT_NE(result.err.find(AccountLine(panel, 2)), std::string::npos) << Said(result);
    const std::optional<Picture> shown = panelPicture(panel);
    ASSERT_TRUE(shown) << "panel " << panel << "\n" << Said(result);
    EXPECT_TRUE(shown->rgb == FramePicture(0).rgb) << "panel " << panel;
  }
  EXPECT_NE(result.out.find("to every panel (2)"), std::string::npos) << Said(result);
}

// Each frame is fitted and turned as show does it.
TEST_F(PlayFiles, FramesAreFittedAndTurned) {
  const PanelSize& panel = SimulatedPanelSize();
  Picture tall(panel.height / 2, panel.width / 2);  // a quarter of the panel, on its side
  for (int y = 0; y < tall.height; ++y) {
    for (int x = 0; x < tall.width; ++x) tall.set(x, y, x < tall.width / 2 ? kMarker : kBottom);
  }
  WriteGif(path("tall.gif"), {{tall, 4}});
  const ProcessResult result =
      run({"--simulate", "1", "play", path("tall.gif"), "--rotate", "90", "--fit", "stretch"});
  ASSERT_EQ(result.status, 0) << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  // Turned clockwise, the left half comes on top; stretched, it fills the panel.
  EXPECT_TRUE(Near(shown->at(2, 2), kMarker, 3));
  EXPECT_TRUE(Near(shown->at(panel.width - 3, panel.height / 4), kMarker, 3));
  EXPECT_TRUE(Near(shown->at(2, panel.height - 3), kBottom, 3));
}

// The account line of panel 0 as numbers: reports out and frames.
bool ReadAccount(const std::string& out, int* reportsOut, int* frames) {
  std::smatch m;
  if (!std::regex_search(
          out, m, std::regex(R"(panel 0: HID reports (\d+) out, 1 in .*; bulk (\d+) frame)"))) {
    return false;
  }
  *reportsOut = std::stoi(m[1]);
  *frames = std::stoi(m[2]);
  return true;
}

TEST_F(PlayFiles, CtrlCEndsAnEndlessPlayCleanly) {
  const std::string source = gif({0, 1, 2, 3}, 1);
  // The second progress line comes a second of real time after the first,
  // by which time thousands of frames have gone out.
  const ProcessResult result =
      run({"--simulate", "1", "play", source, "--loop", "0", "--fps", "1000"},
          [this] { return StandardErrorSoFar(dir_).find("frames a second") != std::string::npos; });
  ASSERT_EQ(result.status, 0) << Said(result);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(result.out, m, std::regex(R"(stopped by Ctrl-C after (\d+) frames)")))
      << Said(result);
  const int played = std::stoi(m[1]);
  int reportsOut = 0, frames = 0;
  ASSERT_TRUE(ReadAccount(result.err, &reportsOut, &frames)) << Said(result);
  EXPECT_GT(played, 64);  // beyond one stretch of records kept in the simulated world
  EXPECT_EQ(frames, played);
  EXPECT_EQ(reportsOut, 3 + played);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  EXPECT_TRUE(shown->rgb == FramePicture((played - 1) % 4).rgb) << "not the last frame sent";
}

struct PlayErrorCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;  // a part of what standard error says
};

void PrintTo(const PlayErrorCase& c, std::ostream* os) { *os << c.name; }

class PlayErrorTest : public PlayFiles, public ::testing::WithParamInterface<PlayErrorCase> {};

TEST_P(PlayErrorTest, ExitsWithStatusAndMessage) {
  const PlayErrorCase& c = GetParam();
  gif({0, 1});
  WritePicture(path("still.png"), Picture(4, 4), "png");
  // A 4 x 4 screen, then bytes that are no GIF block.
  std::ofstream(path("broken.gif"))
      << std::string("GIF89a\x04\0\x04\0\0\0\0", 13) << "and then nothing that decodes";
  std::filesystem::create_directory(path("empty"));
  std::ofstream(path("empty/notes.txt")) << "not a picture\n";
  const ProcessResult result = run(c.args);
  EXPECT_EQ(result.status, c.status) << Said(result);
  EXPECT_NE(result.err.find(c.message), std::string::npos) << Said(result);
  EXPECT_FALSE(std::filesystem::exists(path("panel-0.png")));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PlayErrorTest,
    ::testing::Values(
        PlayErrorCase{"missing_file",
                      {"--simulate", "1", "play", "missing.gif"},
                      1,
                      "'missing.gif' does not exist"},
        PlayErrorCase{"still_picture",
                      {"--simulate", "1", "play", "still.png"},
                      1,
                      "'still.png' is a single picture, not an animation, a video or a folder of "
                      "pictures; show shows it"},
        PlayErrorCase{
            "broken_gif", {"--simulate", "1", "play", "broken.gif"}, 1, "'broken.gif' is damaged"},
        PlayErrorCase{"folder_without_pictures",
                      {"--simulate", "1", "play", "empty"},
                      1,
                      "no pictures in folder 'empty'"},
        PlayErrorCase{"no_panel_at_index",
                      {"--simulate", "2", "play", "play.gif", "--index", "2"},
                      1,
                      "no panel at index 2"},
        PlayErrorCase{"unknown_background",
                      {"--simulate", "1", "play", "play.gif", "--background", "nope"},
                      1,
                      "unknown colour 'nope'"},
        PlayErrorCase{
            "no_file",
            {"--simulate", "1", "play"},
            2,
            "tevlcd: play needs a FILE (a video, a GIF, an animated WebP or a folder of pictures) "
            "or --raw SOURCE\n"},
        PlayErrorCase{"start_not_a_time",
                      {"--simulate", "1", "play", "play.gif", "--start", "1:75"},
                      2,
                      "tevlcd: --start takes a time in seconds (12.5) or as [H:]M:S (1:02.5), not "
                      "'1:75'\n"},
        PlayErrorCase{"start_with_a_gif",
                      {"--simulate", "1", "play", "play.gif", "--start", "1"},
                      2,
                      "tevlcd: --start and --duration go with a video, not with a GIF, a WebP or "
                      "a folder\n"},
        PlayErrorCase{"size_without_a_height",
                      {"--simulate", "1", "play", "--raw", "-", "--size", "1280"},
                      2,
                      "tevlcd: --size takes the frames' width and height as WxH (1280x720), at "
                      "most 16 megapixels, not '1280'\n"},
        PlayErrorCase{
            "zero_fps",
            {"--simulate", "1", "play", "play.gif", "--fps", "0"},
            2,
            "tevlcd: --fps takes a number of frames a second from 0.001 to 1000, not '0'\n"},
        PlayErrorCase{"negative_loop",
                      {"--simulate", "1", "play", "play.gif", "--loop", "-1"},
                      2,
                      "tevlcd: --loop takes a whole number from 0, not '-1'\n"},
        PlayErrorCase{"loops_of_raw_frames",
                      {"--simulate", "1", "play", "--raw", "frames.rgb", "--loop", "2"},
                      2,
                      "tevlcd: --loop cannot go with --raw"},
        PlayErrorCase{"raw_frames_and_a_file",
                      {"--simulate", "1", "play", "play.gif", "--raw", "-"},
                      2,
                      "tevlcd: FILE and --raw cannot go together\n"},
        PlayErrorCase{"missing_raw_frames",
                      {"--simulate", "1", "play", "--raw", "missing.rgb"},
                      1,
                      "tevlcd: 'missing.rgb' does not exist\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Over a library whose stream results are scripted, in real time: what the
// tool says and which stream calls it makes when a result is not 0.
class ScriptedPlay : public PlayFiles {
 protected:
  void SetUp() override {
    PlayFiles::SetUp();
    setenv("TEVLCD_SCRIPT_LOG", path("calls.log").c_str(), 1);
  }
  void TearDown() override {
    for (const char* name :
         {"TEVLCD_SCRIPT_LOG", "TEVLCD_SCRIPT_OPEN_RESULT", "TEVLCD_SCRIPT_FAILING_FRAME",
          "TEVLCD_SCRIPT_FRAME_RESULT", "TEVLCD_SCRIPT_CAPS_DELAY_MS"}) {
      unsetenv(name);
    }
    PlayFiles::TearDown();
  }
  ProcessResult play(const std::vector<std::string>& options,
                     const std::function<bool()>& interruptWhen = nullptr, int signal = SIGINT) {
    std::vector<std::string> args = {"--library", TEVLCD_SCRIPTED_LIBRARY, "play",
                                     gif({0, 1, 2}, 1)};
    args.insert(args.end(), options.begin(), options.end());
    return run(args, interruptWhen, signal);
  }
  std::vector<std::string> calls() const {
    std::ifstream log(path("calls.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(ScriptedPlay, WithoutSimulationEveryFrameGoesOutInRealTimeAndTheStreamCloses) {
  const ProcessResult result = play({});
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"open 0", "send 0 1", "send 0 2", "send 0 3", "close 0"}));
  EXPECT_NE(result.out.find("played 3 frames to panel 0; "), std::string::npos) << Said(result);
  EXPECT_EQ(result.out.find("virtual"), std::string::npos) << Said(result);
}

struct SignalCase {
  int signal;
  const char* said;  // in the closing line
  const char* json;  // the JSON summary's "stopped_by"
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.json; }

class SignalTest : public ScriptedPlay, public ::testing::WithParamInterface<SignalCase> {};

// Ctrl-C, and what systemd and kill send, end an endless play the same way:
// the stream closed, the summary printed, exit 0.
TEST_P(SignalTest, EndsPlayWithTheStreamClosedAndTheSummary) {
  const SignalCase& c = GetParam();
  const auto started = [this] {
    return StandardErrorSoFar(dir_).find("frame ") != std::string::npos;
  };
  const ProcessResult result = play({"--loop", "0"}, started, c.signal);
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(result.out.find(std::string("stopped by ") + c.said + " after "), 0u) << Said(result);
  const std::vector<std::string> made = calls();
  ASSERT_GE(made.size(), 3u);
  EXPECT_EQ(made.front(), "open 0");
  EXPECT_EQ(made.back(), "close 0");

  // The earlier run's words must not start the next signal early.
  std::remove(path("calls.log").c_str());
  std::remove(path(".stderr").c_str());
  const ProcessResult json = play({"--loop", "0", "--json"}, started, c.signal);
  ASSERT_EQ(json.status, 0) << Said(json);
  EXPECT_NE(json.out.find(std::string("\"stopped_by\": \"") + c.json + "\", "), std::string::npos)
      << Said(json);
  EXPECT_EQ(calls().back(), "close 0");
}

// A signal before the first frame: no stream is opened, and play still
// ends with its summary and exit 0.
TEST_F(ScriptedPlay, ASignalBeforeTheFirstFrameOpensNoStream) {
  setenv("TEVLCD_SCRIPT_CAPS_DELAY_MS", "300", 1);
  const ProcessResult result = play(
      {}, [this] { return !calls().empty(); }, SIGTERM);
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(result.out, "stopped by SIGTERM after 0 frames to panel 0\n") << Said(result);
  EXPECT_EQ(calls(), std::vector<std::string>{"caps"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         ::testing::Values(SignalCase{SIGINT, "Ctrl-C", "SIGINT"},
                                           SignalCase{SIGTERM, "SIGTERM", "SIGTERM"},
                                           SignalCase{SIGHUP, "SIGHUP", "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.json); });

struct StreamFailureCase {
  const char* name;
  const char* openResult;
  const char* failingFrame;
  const char* frameResult;
  const char* message;
  std::vector<std::string> calls;
};

void PrintTo(const StreamFailureCase& c, std::ostream* os) { *os << c.name; }

class StreamFailureTest : public ScriptedPlay,
                          public ::testing::WithParamInterface<StreamFailureCase> {};

TEST_P(StreamFailureTest, SaysWhatWentWrongAndExitsWithOne) {
  const StreamFailureCase& c = GetParam();
  setenv("TEVLCD_SCRIPT_OPEN_RESULT", c.openResult, 1);
  setenv("TEVLCD_SCRIPT_FAILING_FRAME", c.failingFrame, 1);
  setenv("TEVLCD_SCRIPT_FRAME_RESULT", c.frameResult, 1);
  const ProcessResult result = play({});
  EXPECT_EQ(result.status, 1) << Said(result);
  EXPECT_NE(result.err.find(c.message), std::string::npos) << Said(result);
  EXPECT_EQ(calls(), c.calls);
}

// Results: 1 no such panel, 3 device gone, 4 timeout, 6 transfer failed. A
// panel that is gone has no stream left to close.
INSTANTIATE_TEST_SUITE_P(
    Results, StreamFailureTest,
    ::testing::Values(StreamFailureCase{"open_finds_no_panel",
                                        "1",
                                        "0",
                                        "0",
                                        "cannot open a stream to panel 0: no such panel",
                                        {"open 0"}},
                      StreamFailureCase{
                          "device_gone",
                          "0",
                          "2",
                          "3",
                          "panel 0 took no frame 2: device gone (the panel was unplugged)",
                          {"open 0", "send 0 1", "send 0 2"}},
                      StreamFailureCase{"timeout",
                                        "0",
                                        "3",
                                        "4",
                                        "panel 0 took no frame 3: timeout",
                                        {"open 0", "send 0 1", "send 0 2", "send 0 3", "close 0"}},
                      StreamFailureCase{"transfer_failed",
                                        "0",
                                        "1",
                                        "6",
                                        "panel 0 took no frame 1: transfer failed",
                                        {"open 0", "send 0 1", "close 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevclitest
