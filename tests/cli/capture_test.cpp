// The traffic of a simulated run as others see it: the capture file read by
// tshark, and the hex trace.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "cli_test.h"
#include "gif_writer.h"

namespace tevclitest {
namespace {

// usbmon transfer types as tshark prints usb.transfer_type.
constexpr const char* kInterrupt = "0x01";
constexpr const char* kBulk = "0x03";

// One line of tshark's fields: who sent the record, to whom, and what it is.
struct CaptureRecord {
  std::string source, destination, urbType, transferType, dataLength;
  bool operator<(const CaptureRecord& o) const {
    return std::tie(source, destination, urbType, transferType, dataLength) <
           std::tie(o.source, o.destination, o.urbType, o.transferType, o.dataLength);
  }
  bool operator==(const CaptureRecord& o) const { return !(*this < o) && !(o < *this); }
};

void PrintTo(const CaptureRecord& r, std::ostream* os) {
  *os << r.source << " -> " << r.destination << " " << r.urbType << " " << r.transferType
      << " data " << r.dataLength;
}

// As a kernel capture shows it, every transfer is a submission and a
// completion; the data goes with the record of its own direction: host to
// panel for the output reports and the frame, panel to host for the input
// report.
TEST_F(CliTest, TsharkShowsEveryTransferWithItsDirectionEndpointAndData) {
  const int panels = 2;
  const ProcessResult result =
      run({"--simulate", std::to_string(panels), "--pcap", "traffic.pcap", "fill", "red", "--all"});
  ASSERT_EQ(result.status, 0) << Said(result);

  const ProcessResult tshark =
      RunProcess("tshark",
                 {"-r", path("traffic.pcap"), "-T", "fields", "-E", "separator=,", "-e",
                  "usb.device_address", "-e", "usb.src", "-e", "usb.dst", "-e", "usb.urb_type",
                  "-e", "usb.transfer_type", "-e", "usb.data_len"},
                 dir_);
  ASSERT_EQ(tshark.status, 0) << "is tshark installed?\n" << Said(tshark);

  std::map<std::string, std::map<CaptureRecord, int>> byDevice;
  std::vector<CaptureRecord> inOrder;
  std::istringstream lines(tshark.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string device;
    CaptureRecord r;
    std::getline(fields, device, ',');
    std::getline(fields, r.source, ',');
    std::getline(fields, r.destination, ',');
    std::getline(fields, r.urbType, ',');
    std::getline(fields, r.transferType, ',');
    std::getline(fields, r.dataLength, ',');
    ++byDevice[device][r];
    inOrder.push_back(r);
  }
  // Each completion comes right after its submission, the other way round.
  ASSERT_EQ(inOrder.size() % 2, 0u) << tshark.out;
  for (std::size_t i = 0; i < inOrder.size(); i += 2) {
    EXPECT_EQ(inOrder[i].urbType, "'S'") << "record " << i + 1;
    EXPECT_EQ(inOrder[i + 1].urbType, "'C'") << "record " << i + 2;
    EXPECT_EQ(inOrder[i].source, inOrder[i + 1].destination) << "record " << i + 1;
    EXPECT_EQ(inOrder[i].destination, inOrder[i + 1].source) << "record " << i + 1;
  }
  ASSERT_EQ(byDevice.size(), std::size_t(panels)) << tshark.out;

  // Each panel's first frame: the start-up sequence (0xD0, answered with one
  // input report, then 0x51 and 0x7F), the frame over bulk, then 0x7F again.
  const PanelSize& panel = SimulatedPanelSize();
  const std::string frameLength = std::to_string(panel.width * panel.height * 3);
  for (const auto& [device, records] : byDevice) {
    const std::string hidOut = "1." + device + ".2", in = "1." + device + ".1";
    const std::map<CaptureRecord, int> expected = {
        {{"host", hidOut, "'S'", kInterrupt, "65"}, 4},
        {{hidOut, "host", "'C'", kInterrupt, "0"}, 4},
        {{"host", in, "'S'", kInterrupt, "0"}, 1},
        {{in, "host", "'C'", kInterrupt, "65"}, 1},
        // The bulk OUT endpoint is 0x01: address and endpoint as "1.D.1".
        {{"host", in, "'S'", kBulk, frameLength}, 1},
        {{in, "host", "'C'", kBulk, "0"}, 1}};
    EXPECT_EQ(records, expected) << "device " << device << "\n" << tshark.out;
  }
}

TEST_F(CliTest, TraceDumpsEveryReportAndTransfer) {
  std::vector<std::uint8_t> bytes(20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  std::ofstream(path("count.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const ProcessResult result =
      run({"--simulate", "1", "--trace", "-", "raw", path("count.bin"), "--force"});
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_NE(result.err.find("bulk transfer out  ep 0x01  20 bytes\n"
                            "    00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f"),
            std::string::npos)
      << Said(result);
  EXPECT_NE(result.err.find("    00000010  10 11 12 13 "), std::string::npos) << Said(result);
  EXPECT_NE(result.err.find("HID report out  ep 0x02  65 bytes\n    00000000  ec "),
            std::string::npos)
      << Said(result);
  EXPECT_NE(result.err.find("HID report in  ep 0x81  65 bytes"), std::string::npos) << Said(result);
}

std::size_t FrameBytes() {
  const PanelSize& panel = SimulatedPanelSize();
  return std::size_t(panel.width) * panel.height * 3;
}

// How many frames the capture holds whole: bulk submissions with a frame's
// bytes. tshark runs in `workDir`, its own folder, since the tool may still
// be writing its output into the test's.
int CapturedFrames(const std::string& capture, const std::string& workDir) {
  std::filesystem::create_directories(workDir);
  const ProcessResult tshark =
      RunProcess("tshark",
                 {"-r", capture, "-T", "fields", "-E", "separator=,", "-e", "usb.transfer_type",
                  "-e", "usb.urb_type", "-e", "usb.data_len"},
                 workDir);
  const std::string frame = std::string(kBulk) + ",'S'," + std::to_string(FrameBytes());
  int frames = 0;
  std::istringstream lines(tshark.out);
  for (std::string line; std::getline(lines, line);) frames += line == frame;
  return frames;
}

// Frames from a pipe that stays open: each one is in the capture, and tshark
// reads it there, while the tool still waits for the next.
TEST_F(CliTest, ACaptureIsReadableWhileThePlayGoesOn) {
  const int frames = 2;
  ASSERT_EQ(mkfifo(path("frames").c_str(), 0600), 0);
  // Open for reading too, so that the tool sees no end until the test closes
  // it; not inherited, or the tool would hold its own input open.
  int writer = open(path("frames").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // Room for both frames, so that writing them never waits for the tool.
  const std::vector<std::uint8_t> bytes(frames * FrameBytes(), 0x5a);
  ASSERT_GE(fcntl(writer, F_SETPIPE_SZ, int(bytes.size())), int(bytes.size()));
  ASSERT_EQ(write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));

  int seenWhileRunning = 0;
  tevtest::ChildControl control;
  control.signalNow = [&](const std::string&, double seconds) {
    if (writer < 0) return 0;
    std::error_code error;
    const auto size = std::filesystem::file_size(path("live.pcap"), error);
    if (!error && size >= bytes.size()) {
      seenWhileRunning = CapturedFrames(path("live.pcap"), path("reader"));
    }
    // The end of the input ends the play: once both frames were read, or
    // when they never show.
    if (seenWhileRunning == frames || seconds > 60) {
      close(writer);
      writer = -1;
    }
    return 0;
  };
  const ProcessResult result = tevtest::RunChild(
      TEVLCD_TOOL, {"--simulate", "1", "--pcap", "live.pcap", "play", "--raw", "frames"}, dir_,
      control);
  if (writer >= 0) close(writer);
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(result.out.find("played 2 frames to panel 0"), 0u) << Said(result);
  EXPECT_EQ(seenWhileRunning, frames) << "the capture did not hold the frames while the play ran";
  EXPECT_EQ(CapturedFrames(path("live.pcap"), path("reader")), frames);
}

struct EndlessCase {
  const char* name;
  std::vector<std::string> play;
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class EndlessCapture : public CliTest, public ::testing::WithParamInterface<EndlessCase> {};

// A play that only a signal ends, captured: the capture grows as it goes and
// holds, once the signal came, every frame the account counts.
TEST_P(EndlessCapture, HoldsEveryFrameSentBeforeTheSignal) {
  const PanelSize& panel = SimulatedPanelSize();
  Picture grey(panel.width, panel.height);
  for (int y = 0; y < panel.height; ++y) {
    for (int x = 0; x < panel.width; ++x) grey.set(x, y, {0x80, 0x80, 0x80});
  }
  WriteGif(path("grey.gif"), {{grey, 4}});
  std::vector<std::string> args = {"--simulate", "1", "--pcap", "endless.pcap", "play"};
  args.insert(args.end(), GetParam().play.begin(), GetParam().play.end());
  const ProcessResult result = run(args, [this] {
    std::error_code error;
    const auto size = std::filesystem::file_size(path("endless.pcap"), error);
    return !error && size > 10 * FrameBytes();
  });
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(result.out.find("stopped by Ctrl-C"), 0u) << Said(result);
  // "bulk N frames" in the account.
  const std::size_t account = result.err.find("; bulk ");
  ASSERT_NE(account, std::string::npos) << Said(result);
  const int sent = std::atoi(result.err.c_str() + account + 7);
  // The signal came once the capture held ten frames' bytes.
  EXPECT_GE(sent, 10) << Said(result);
  EXPECT_EQ(CapturedFrames(path("endless.pcap"), path("reader")), sent);
}

INSTANTIATE_TEST_SUITE_P(
    Plays, EndlessCapture,
    ::testing::Values(EndlessCase{"raw_frames_without_end", {"--raw", "/dev/zero"}},
                      EndlessCase{"gif_looped_for_ever", {"grey.gif", "--loop", "0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Captured and traced, a play from a pipe keeps the same memory whether it
// is short or long: each frame's records go to the files as it goes out.
TEST_F(CliTest, ALongCapturedPlayKeepsNoMoreMemoryThanAShortOne) {
  const auto play = [this](int frames) {
    // AddressSanitizer holds freed blocks back for a while, up to 256 MiB;
    // that is the sanitizer's memory, not the tool's.
    const std::string pipeline =
        "head -c " + std::to_string(frames * FrameBytes()) +
        " /dev/zero | ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1\" "
        "\"$0\" --simulate 1 --pcap /dev/null --trace /dev/null play --raw -";
    return RunProcess("sh", {"-c", pipeline, TEVLCD_TOOL}, dir_);
  };
  const int shortPlay = 20, longPlay = 320;
  const ProcessResult shortRun = play(shortPlay);
  ASSERT_EQ(shortRun.status, 0) << Said(shortRun);
  const ProcessResult longRun = play(longPlay);
  ASSERT_EQ(longRun.status, 0) << Said(longRun);
  EXPECT_EQ(longRun.out.find("played " + std::to_string(longPlay) + " frames"), 0u)
      << Said(longRun);
  // Kept records would grow by at least the frames' bytes.
  const long moreFramesKiB = long((longPlay - shortPlay) * FrameBytes() / 1024);
  EXPECT_LT(longRun.peakResidentKiB - shortRun.peakResidentKiB, moreFramesKiB / 4)
      << "peak " << shortRun.peakResidentKiB << " KiB after " << shortPlay << " frames, "
      << longRun.peakResidentKiB << " KiB after " << longPlay;
}

}  // namespace
}  // namespace tevclitest
