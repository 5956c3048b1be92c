// SendStreamFrames: one frame to each of several streams in one call, every
// transfer started before any is waited for, with a result for each panel.
#include <algorithm>
#include <string>

#include "support/world_test.h"
#include "tevlcd.h"

namespace tevtest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;
using Results = std::vector<std::int32_t>;

class StreamFramesTest : public WorldTest {
 protected:
  void OpenStreams(int panels) {
    for (int i = 0; i < panels; ++i) {
      sim.addPanel();
      ASSERT_EQ(library->OpenPanelStream(i), TEVLCD_OK) << i;
    }
  }

  // Sends `frames` in one call; the results, with `returned` set to what the
  // call returned.
  Results Send(const std::vector<TevlcdStreamFrame>& frames, std::int32_t* returned = nullptr) {
    Results results(frames.size(), -1);
    const std::int32_t result = library->SendStreamFrames(
        frames.data(), static_cast<std::int32_t>(frames.size()), results.data());
    if (returned != nullptr) *returned = result;
    return results;
  }

  // The transfers, waits and report writes traced from `from` on, in order.
  Strings StartsAndWaits(std::size_t from) {
    Strings seen;
    for (std::size_t i = from; i < sim.trace().size(); ++i) {
      const std::string& operation = sim.trace()[i].operation;
      if (operation == "WinUsb_WritePipe") seen.push_back("bulk");
      if (operation == "WriteFile") seen.push_back("report");
      if (operation == "WaitForSingleObject") seen.push_back("wait");
    }
    return seen;
  }

  const Bytes full = Bytes(320 * 240 * 3, 0x42);
  const Bytes small = Bytes(1000, 0x17);
};

TEST_F(StreamFramesTest, EveryTransferStartsBeforeAnyIsWaitedFor) {
  sim.setLinkModel(true);
  OpenStreams(4);
  const std::size_t handles = sim.openHandles().size();
  const std::size_t traced = sim.trace().size();
  const tevsim::Micros begin = sim.now();

  std::int32_t returned = -1;
  const Results results = Send({{0, full.data(), 230400},
                                {1, small.data(), 1000},
                                {2, full.data(), 64},
                                {3, full.data(), 230400}},
                               &returned);

  EXPECT_EQ(returned, TEVLCD_OK);
  EXPECT_EQ(results, (Results{TEVLCD_OK, TEVLCD_OK, TEVLCD_OK, TEVLCD_OK}));
  EXPECT_EQ(StartsAndWaits(traced),
            (Strings{"bulk", "bulk", "bulk", "bulk", "wait", "wait", "wait", "wait", "report",
                     "report", "report", "report", "wait", "wait", "wait", "wait"}));
  const Strings lengths[] = {{"bulk:01:230400", "hid:7F"},
                             {"bulk:01:1000", "hid:7F"},
                             {"bulk:01:64", "hid:7F"},
                             {"bulk:01:230400", "hid:7F"}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Arrivals(sim.panel(i), 3), lengths[i]) << i;
  EXPECT_EQ(sim.panel(1).bulkTransfers().back().bytes, small);
  // Each panel on a link of its own: the call takes as long as the longest
  // transfer and one report.
  EXPECT_EQ(sim.now() - begin, 230400u / 40 + 125 + 125);
  EXPECT_EQ(sim.openHandles().size(), handles);
  EXPECT_EQ(sim.requestsUnderWay(), 0);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
  EXPECT_TRUE(sim.debugMessages().empty());
}

TEST_F(StreamFramesTest, PanelsOnOneBusTakeTurns) {
  sim.setLinkModel(true);
  sim.setSharedBus(true);
  OpenStreams(3);
  const tevsim::Micros begin = sim.now();
  EXPECT_EQ(Send({{0, full.data(), 230400}, {1, full.data(), 230400}, {2, small.data(), 1000}}),
            (Results{TEVLCD_OK, TEVLCD_OK, TEVLCD_OK}));
  // One transfer after another on the bus, in the order they were started.
  const tevsim::Micros frame = 230400 / 40 + 125;
  EXPECT_EQ(sim.panel(0).bulkTransfers().back().at, begin + frame);
  EXPECT_EQ(sim.panel(1).bulkTransfers().back().at, begin + 2 * frame);
  EXPECT_EQ(sim.panel(2).bulkTransfers().back().at, begin + 2 * frame + 1000 / 40 + 125);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
}

TEST_F(StreamFramesTest, EachFrameHasItsOwnResult) {
  OpenStreams(3);
  sim.addPanel();  // panel 3: present, no stream open
  const std::uint8_t byte = 7;
  std::int32_t returned = -1;
  const Results results = Send({{0, &byte, 1},
                                {-1, &byte, 1},
                                {50, &byte, 1},
                                {1, nullptr, 1},
                                {1, &byte, 0},
                                {3, &byte, 1},
                                {2, &byte, 1},
                                {0, &byte, 1}},  // 0 a second time
                               &returned);
  EXPECT_EQ(returned, TEVLCD_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(results, (Results{TEVLCD_OK, TEVLCD_ERROR_BAD_ARGUMENT, TEVLCD_ERROR_BAD_ARGUMENT,
                              TEVLCD_ERROR_BAD_ARGUMENT, TEVLCD_ERROR_BAD_ARGUMENT,
                              TEVLCD_ERROR_NOT_OPEN, TEVLCD_OK, TEVLCD_ERROR_BAD_ARGUMENT}));
  // The faulty entries sent nothing; the good ones went out once each.
  EXPECT_EQ(Arrivals(sim.panel(0), 3), (Strings{"bulk:01:1", "hid:7F"}));
  EXPECT_TRUE(Arrivals(sim.panel(1), 3).empty());
  EXPECT_EQ(Arrivals(sim.panel(2), 3), (Strings{"bulk:01:1", "hid:7F"}));
  EXPECT_TRUE(sim.panel(3).received.empty());

  // A call that cannot be read writes no result.
  const TevlcdStreamFrame one = {0, &byte, 1};
  std::int32_t untouched[51];
  std::fill(std::begin(untouched), std::end(untouched), 99);
  EXPECT_EQ(library->SendStreamFrames(&one, 0, untouched), TEVLCD_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(library->SendStreamFrames(&one, -1, untouched), TEVLCD_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(library->SendStreamFrames(&one, 51, untouched), TEVLCD_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(library->SendStreamFrames(nullptr, 1, untouched), TEVLCD_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(library->SendStreamFrames(&one, 1, nullptr), TEVLCD_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(std::count(std::begin(untouched), std::end(untouched), 99), 51);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
}

TEST_F(StreamFramesTest, APanelUnpluggedMidCallLeavesTheOthersStreaming) {
  sim.setLinkModel(true);
  OpenStreams(3);
  // Every transfer is under way when the first wait begins.
  sim.at("WaitForSingleObject", 1, [&] { sim.unplug(1); });
  std::int32_t returned = -1;
  const Results results = Send(
      {{0, full.data(), 230400}, {1, full.data(), 230400}, {2, full.data(), 230400}}, &returned);

  EXPECT_EQ(returned, TEVLCD_ERROR_DEVICE_GONE);
  EXPECT_EQ(results, (Results{TEVLCD_OK, TEVLCD_ERROR_DEVICE_GONE, TEVLCD_OK}));
  EXPECT_EQ(Arrivals(sim.panel(0), 3), (Strings{"bulk:01:230400", "hid:7F"}));
  EXPECT_TRUE(Arrivals(sim.panel(1), 3).empty());
  EXPECT_EQ(Arrivals(sim.panel(2), 3), (Strings{"bulk:01:230400", "hid:7F"}));
  // The gone panel's stream is closed and holds nothing; the others go on.
  for (const tevsim::OpenHandle& handle : sim.openHandles()) {
    EXPECT_NE(handle.path, sim.panel(1).config.hidPath) << handle.kind;
    EXPECT_NE(handle.path, sim.panel(1).config.winusbPath) << handle.kind;
  }
  EXPECT_EQ(library->SendStreamFrame(1, full.data(), 64), TEVLCD_ERROR_NOT_OPEN);
  EXPECT_EQ(Send({{0, full.data(), 64}, {2, full.data(), 64}}), (Results{TEVLCD_OK, TEVLCD_OK}));
  EXPECT_EQ(sim.requestsUnderWay(), 0);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();

  EXPECT_EQ(library->ClosePanelStream(0), TEVLCD_OK);
  EXPECT_EQ(library->ClosePanelStream(2), TEVLCD_OK);
  for (const tevsim::OpenHandle& handle : sim.openHandles()) {
    EXPECT_NE(handle.kind, "hid");
    EXPECT_NE(handle.kind, "event");
    EXPECT_NE(handle.kind, "winusb");
  }
}

}  // namespace
}  // namespace tevtest
