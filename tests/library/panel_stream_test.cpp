// The stream functions: open once, then one transfer and one 0x7F report per
// frame, with results a host can act on.
#include <string>

#include "support/world_test.h"
#include "tevlcd.h"

namespace tevtest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// The tests run the stream calls against the simulated panels in sim and judge the library by its
// result codes, by what a panel received and in which order, by the handles still open and by how
// far the simulated clock moved.
class PanelStreamTest : public WorldTest {
 protected:
  // The length always matches the buffer here. Tests that need a null pointer or a wrong length
  // call SendStreamFrame directly.
  std::int32_t Send(std::int32_t index, const Bytes& frame) {
    return library->SendStreamFrame(index, frame.data(), static_cast<std::int32_t>(frame.size()));
  }

  // Counting by kind lets a test ask for no HID, WinUSB or event handle while ignoring the WinUSB
  // interface file and device set, which may stay open for an index between calls.
  std::size_t OpenHandlesOfKind(const std::string& kind) {
    std::size_t count = 0;
    for (const auto& handle : sim.openHandles()) count += handle.kind == kind ? 1 : 0;
    return count;
  }

  // 320 * 240 * 3 = 230400 bytes, the length that shows up in the "bulk:01:230400" arrivals.
  const Bytes frame = Bytes(320 * 240 * 3, 0x42);
};

TEST_F(PanelStreamTest, FramesGoOutWithoutEnumerationOrReopening) {
  sim.addPanel();
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  // Opening alone sends the three start-up reports. The second argument of Arrivals is the
  // position to start from, so the later call with 3 skips exactly these.
  EXPECT_EQ(Arrivals(sim.panel(0), 0), (Strings{"hid:D0", "hid:51", "hid:7F"}));
  // These baselines are taken after the open, whose own enumeration, file opens and waits must not
  // count. If the totals are unchanged after the frames, no frame made such a call.
  const std::size_t sets = sim.traceOf("SetupDiGetClassDevsW").size();
  const std::size_t opens = sim.traceOf("CreateFileW").size();
  const std::size_t pauses = sim.traceOf("Sleep").size();
  const std::size_t interfaceHandles = sim.traceOf("WinUsb_Initialize").size();

  for (int i = 0; i < 3; ++i) ASSERT_EQ(Send(0, frame), TEVLCD_OK) << i;

  // Three frames make six arrivals: each transfer is followed by its own 0x7F report before the
  // next transfer starts.
  EXPECT_EQ(Arrivals(sim.panel(0), 3), (Strings{"bulk:01:230400", "hid:7F", "bulk:01:230400",
                                                "hid:7F", "bulk:01:230400", "hid:7F"}));
  EXPECT_EQ(sim.panel(0).bulkTransfers().back().bytes, frame);
  EXPECT_EQ(sim.traceOf("SetupDiGetClassDevsW").size(), sets);
  EXPECT_EQ(sim.traceOf("CreateFileW").size(), opens);
  EXPECT_EQ(sim.traceOf("Sleep").size(), pauses);
  EXPECT_EQ(sim.traceOf("WinUsb_Initialize").size(), interfaceHandles);

  // The close must give back the HID handle, the WinUSB interface handle and the event.
  EXPECT_EQ(library->ClosePanelStream(0), TEVLCD_OK);
  EXPECT_EQ(OpenHandlesOfKind("hid"), 0u);
  EXPECT_EQ(OpenHandlesOfKind("winusb"), 0u);
  EXPECT_EQ(OpenHandlesOfKind("event"), 0u);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
  EXPECT_TRUE(sim.debugMessages().empty());
}

TEST_F(PanelStreamTest, ResultsTellWhatIsWrong) {
  sim.addPanel();
  const std::uint8_t byte = 0;
  // This has to run before the open below: the index is valid and a panel is there, so the missing
  // stream is the only reason to refuse.
  EXPECT_EQ(Send(0, frame), TEVLCD_ERROR_NOT_OPEN);
  EXPECT_EQ(library->ClosePanelStream(0), TEVLCD_ERROR_NOT_OPEN);
  // Index 1 is in range but has no panel, which gives a different result from the out-of-range
  // indices in the loop.
  EXPECT_EQ(library->OpenPanelStream(1), TEVLCD_ERROR_NO_SUCH_PANEL);
  for (std::int32_t index : {-1, 50, 255, INT32_MIN}) {
    EXPECT_EQ(library->OpenPanelStream(index), TEVLCD_ERROR_BAD_ARGUMENT) << index;
    EXPECT_EQ(library->SendStreamFrame(index, &byte, 1), TEVLCD_ERROR_BAD_ARGUMENT) << index;
    EXPECT_EQ(library->ClosePanelStream(index), TEVLCD_ERROR_BAD_ARGUMENT) << index;
  }
  // With the stream open, the next three refusals can only come from the pointer or the length,
  // not from TEVLCD_ERROR_NOT_OPEN.
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  EXPECT_EQ(library->SendStreamFrame(0, nullptr, 10), TEVLCD_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(library->SendStreamFrame(0, &byte, 0), TEVLCD_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(library->SendStreamFrame(0, &byte, -1), TEVLCD_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(library->OpenPanelStream(0), TEVLCD_OK);  // reopened
  EXPECT_EQ(Send(0, frame), TEVLCD_OK);
}

TEST_F(PanelStreamTest, UnpluggedPanelIsGoneAtOnceAndComesBackWithItsStartUp) {
  const int panel = sim.addPanel();
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  ASSERT_EQ(Send(0, frame), TEVLCD_OK);
  sim.unplug(panel);
  const tevsim::Micros before = sim.now();

  // The send that finds the panel gone also ends the stream and releases its handles, so the same
  // call made again reports TEVLCD_ERROR_NOT_OPEN.
  EXPECT_EQ(Send(0, frame), TEVLCD_ERROR_DEVICE_GONE);
  EXPECT_EQ(sim.now(), before);  // no wait at all
  EXPECT_EQ(Send(0, frame), TEVLCD_ERROR_NOT_OPEN);
  EXPECT_EQ(sim.hangs(), 0);
  EXPECT_TRUE(sim.openHandles().empty());

  sim.replug(panel, /*samePath=*/true);
  // Counted after the replug, so the list below holds only what the new stream sent: the full
  // start-up again, then one frame.
  const std::size_t arrivals = sim.panel(panel).received.size();
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  ASSERT_EQ(Send(0, frame), TEVLCD_OK);
  EXPECT_EQ(Arrivals(sim.panel(panel), arrivals),
            (Strings{"hid:D0", "hid:51", "hid:7F", "bulk:01:230400", "hid:7F"}));
}

TEST_F(PanelStreamTest, FrameThatDoesNotGoOutTimesOutAndTheStreamGoesOn) {
  sim.addPanel();
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  // The 1 picks the first WinUsb_WritePipe from here on, so the second frame is not affected.
  sim.addFault({"WinUsb_WritePipe", 1, tevsim::FaultKind::NeverEnds, 0, {}});
  // The aborted transfer ends only when the library waits for it: a library
  // that went on without waiting would leave it under way.
  sim.setAbortsEndAtNextWait(true);
  const tevsim::Micros before = sim.now();

  EXPECT_EQ(Send(0, frame), TEVLCD_ERROR_TIMEOUT);
  // The clock is simulated, so the timeout can be checked exactly: 5000 ms, with nothing added by
  // the abort.
  EXPECT_EQ(sim.now() - before, 5000 * kMs);
  // Windows may still write to a pending request's OVERLAPPED, so none may be left when the call
  // returns.
  EXPECT_EQ(sim.requestsUnderWay(), 0);
  EXPECT_EQ(Send(0, frame), TEVLCD_OK);
  // Two frames were sent but only one transfer counts: the one that timed out never reached the
  // panel.
  EXPECT_EQ(sim.panel(0).bulkTransfers().size(), 1u);
  EXPECT_EQ(sim.hangs(), 0);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
}

struct FrameFault {
  const char* name;
  tevsim::Fault fault;  // set once the stream is open
  std::int32_t result;  // of the frame that meets it
  std::int32_t next;    // of the frame after it
  Strings arrivals;     // what the panel received from the two frames
};

class StreamFrameFaults : public PanelStreamTest,
                          public ::testing::WithParamInterface<FrameFault> {};

// Each case sends two frames: the first meets the fault, the second shows whether the stream
// survived it. A failed transfer leaves the stream usable, while a lost panel ends it.
TEST_P(StreamFrameFaults, FrameGivesTheResultOfWhatWentWrong) {
  sim.addPanel();
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  sim.setAbortsEndAtNextWait(true);
  // Taken after the open, so the start-up reports stay out of the expected arrivals.
  const std::size_t before = sim.panel(0).received.size();
  sim.addFault(GetParam().fault);

  EXPECT_EQ(Send(0, frame), GetParam().result);
  EXPECT_EQ(Send(0, frame), GetParam().next);

  EXPECT_EQ(Arrivals(sim.panel(0), before), GetParam().arrivals);
  EXPECT_EQ(sim.hangs(), 0);
  EXPECT_EQ(sim.requestsUnderWay(), 0);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
  if (GetParam().next == TEVLCD_ERROR_NOT_OPEN) {
    // The stream ended with its panel: it holds nothing any more.
    EXPECT_TRUE(sim.openHandles().empty());
    // The stream is already over, so there is nothing left for a close to end.
    EXPECT_EQ(library->ClosePanelStream(0), TEVLCD_ERROR_NOT_OPEN);
  } else {
    EXPECT_EQ(library->ClosePanelStream(0), TEVLCD_OK);
  }
}

// A transfer refused by WinUsb_WritePipe leaves no arrival, but one that fails in
// GetOverlappedResult has already reached the panel. That is why TransferEndsWithAnError expects
// two bulk arrivals and a single 0x7F: the failed frame gets no report.
INSTANTIATE_TEST_SUITE_P(
    Faults, StreamFrameFaults,
    ::testing::Values(
        // The frame went out; the panel was unplugged before its 0x7F report.
        FrameFault{"GoneAtThe7F",
                   {"WriteFile", 1, tevsim::FaultKind::DeviceGone, 0, {}},
                   TEVLCD_ERROR_DEVICE_GONE,
                   TEVLCD_ERROR_NOT_OPEN,
                   {"bulk:01:230400"}},
        FrameFault{"GoneAtTheTransfer",
                   {"WinUsb_WritePipe", 1, tevsim::FaultKind::DeviceGone, 0, {}},
                   TEVLCD_ERROR_DEVICE_GONE,
                   TEVLCD_ERROR_NOT_OPEN,
                   {}},
        FrameFault{"TransferRefused",
                   {"WinUsb_WritePipe", 1, tevsim::FaultKind::Error, ERROR_GEN_FAILURE, {}},
                   TEVLCD_ERROR_TRANSFER_FAILED,
                   TEVLCD_OK,
                   {"bulk:01:230400", "hid:7F"}},
        // The transfer was under way and ended with an error.
        FrameFault{"TransferEndsWithAnError",
                   {"GetOverlappedResult", 1, tevsim::FaultKind::Error, ERROR_GEN_FAILURE, {}},
                   TEVLCD_ERROR_TRANSFER_FAILED,
                   TEVLCD_OK,
                   {"bulk:01:230400", "bulk:01:230400", "hid:7F"}},
        FrameFault{
            "TransferEndsWithTheDeviceGone",
            {"GetOverlappedResult", 1, tevsim::FaultKind::Error, ERROR_DEVICE_NOT_CONNECTED, {}},
            TEVLCD_ERROR_DEVICE_GONE,
            TEVLCD_ERROR_NOT_OPEN,
            {"bulk:01:230400"}},
        // The other two errors with which Windows reports a device removed.
        FrameFault{"TransferEndsWithNoSuchDevice",
                   {"GetOverlappedResult", 1, tevsim::FaultKind::Error, ERROR_NO_SUCH_DEVICE, {}},
                   TEVLCD_ERROR_DEVICE_GONE,
                   TEVLCD_ERROR_NOT_OPEN,
                   {"bulk:01:230400"}},
        FrameFault{"TransferEndsWithABadCommand",
                   {"GetOverlappedResult", 1, tevsim::FaultKind::Error, ERROR_BAD_COMMAND, {}},
                   TEVLCD_ERROR_DEVICE_GONE,
                   TEVLCD_ERROR_NOT_OPEN,
                   {"bulk:01:230400"}}),
    [](const ::testing::TestParamInfo<FrameFault>& info) { return info.param.name; });

// The update takes the index over from the stream. It sends only the transfer and its 0x7F,
// without repeating the start-up the stream already sent, and the next stream frame is refused.
TEST_F(PanelStreamTest, AnUpdateEndsTheStreamAndBehavesAsAlways) {
  sim.addPanel();
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  const std::size_t arrivals = sim.panel(0).received.size();

  library->UpdatePanelFromBuffer(0, frame.data(), static_cast<std::int32_t>(frame.size()));

  EXPECT_EQ(Arrivals(sim.panel(0), arrivals), (Strings{"bulk:01:230400", "hid:7F"}));
  EXPECT_EQ(Send(0, frame), TEVLCD_ERROR_NOT_OPEN);
  EXPECT_EQ(OpenHandlesOfKind("hid"), 0u);
  EXPECT_EQ(OpenHandlesOfKind("event"), 0u);
}

// Neither stream is closed first, so the unload itself must release every handle of both panels.
TEST_F(PanelStreamTest, UnloadingEndsOpenStreams) {
  sim.addPanel();
  sim.addPanel();
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  ASSERT_EQ(library->OpenPanelStream(1), TEVLCD_OK);
  EXPECT_TRUE(library->unload());
  EXPECT_TRUE(sim.openHandles().empty());
}

TEST_F(PanelStreamTest, StreamKeepsUpWithTheLink) {
  sim.setLinkModel(true);
  sim.addPanel();
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  const int frames = 20;
  // Started after the open, so the start-up is not averaged into the frame time.
  const tevsim::Micros begin = sim.now();
  for (int i = 0; i < frames; ++i) ASSERT_EQ(Send(0, frame), TEVLCD_OK);
  const double perFrame = static_cast<double>(sim.now() - begin) / frames;

  // The link alone: the transfer at 40 MB/s plus 125 us.
  const double linkPerFrame = frame.size() / 40.0 + 125.0;
  // The link needs 230400 / 40 + 125 = 5885 us a frame, so a ratio of 0.9 allows about 6539 us,
  // leaving the library some 650 us of its own per frame.
  EXPECT_GE(linkPerFrame / perFrame, 0.9) << perFrame << " us a frame";
}

}  // namespace
}  // namespace tevtest
