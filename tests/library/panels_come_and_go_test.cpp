// Panels that are unplugged, replugged and added between and during calls,
// and several panels whose two interfaces are listed in different orders.
#include <tinyxml.h>

#include <numeric>
#include <string>

#include "support/invariants.h"
#include "support/world_test.h"
#include "tevlcd.h"

namespace tevtest {
namespace {

using tevsim::Received;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// A panel not yet started gets the start-up reports D0, 51 and 7F, then the 64-byte frame and a
// closing 7F. Finding this list after a replug shows that the library began afresh with the panel.
const Strings kFirstUpdate = {"hid:D0", "hid:51", "hid:7F", "bulk:01:64", "hid:7F"};
// A panel already started gets just the frame and its 7F, so this list shows that its start-up was
// not repeated.
const Strings kLaterUpdate = {"bulk:01:64", "hid:7F"};

class ComeAndGoTest : public WorldTest {
 protected:
  // The index, cut to one byte, fills the frame, so the bytes a panel received tell which index
  // they were sent to: index 2 sends 64 bytes of 02. PairingTest relies on this.
  void Update(std::int32_t index) {
    const Bytes frame(64, static_cast<std::uint8_t>(index));
    library->UpdatePanelFromBuffer(index, frame.data(), static_cast<std::int32_t>(frame.size()));
  }

  // Between calls only the WinUSB interface file and set of each opened index stay open.
  void ExpectOnlyOpenedIndicesHoldHandles() {
    int opened = 0;
    for (int i = 0; i < kMaxDevices; ++i) opened += in().winusbOpened[i] ? 1 : 0;
    int files = 0;
    int sets = 0;
    for (const tevsim::OpenHandle& handle : sim.openHandles()) {
      files += handle.kind == "winusb-file" ? 1 : 0;
      sets += handle.kind == "devinfo" ? 1 : 0;
      // Any other kind of handle still open here was left behind by a call. With two opened
      // indices the loop must find exactly two files and two sets.
      EXPECT_TRUE(handle.kind == "winusb-file" || handle.kind == "devinfo") << handle.kind;
    }
    EXPECT_EQ(files, opened);
    EXPECT_EQ(sets, opened);
    // front() is evaluated only when the expectation fails, so it is not called on an empty list.
    EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
    EXPECT_EQ(sim.hangs(), 0);
  }
};

TEST_F(ComeAndGoTest, PanelReplugggedUnderANewPathStartsItsIndexAfresh) {
  const int panel = sim.addPanel();
  Update(0);
  sim.unplug(panel);
  sim.replug(panel, /*samePath=*/false);
  const std::size_t before = sim.panel(panel).received.size();

  Update(0);

  EXPECT_EQ(Arrivals(sim.panel(panel), before), kFirstUpdate);
  ASSERT_EQ(in().deviceRecords->size(), 1u);
  EXPECT_EQ(in().deviceRecords->front()->devicePath, in().panelStates[0].foundHidPath);
  // The old panel's file and set went before the new ones were made.
  EXPECT_EQ(sim.traceOf("WinUsb_Initialize").size(), 2u);
  ExpectOnlyOpenedIndicesHoldHandles();
}

TEST_F(ComeAndGoTest, PanelRepluggedUnderTheSamePathGetsTheVeryNextFrameWithItsStartUp) {
  const int panel = sim.addPanel();
  Update(0);
  sim.unplug(panel);
  sim.replug(panel, /*samePath=*/true);
  const std::size_t before = sim.panel(panel).received.size();

  // The kept interface file is dead: the update drops it and starts afresh
  // within the same call.
  Update(0);
  EXPECT_EQ(Arrivals(sim.panel(panel), before), kFirstUpdate);
  EXPECT_TRUE(in().winusbOpened[0]);
  Update(0);
  // The offset skips the five arrivals of the restart, leaving what the second update sent. It
  // must not repeat the start-up.
  EXPECT_EQ(Arrivals(sim.panel(panel), before + kFirstUpdate.size()), kLaterUpdate);
  EXPECT_TRUE(sim.debugMessages().empty());
  ExpectOnlyOpenedIndicesHoldHandles();
}

TEST_F(ComeAndGoTest, StreamOpensAtOnceOnAPanelRepluggedUnderTheSamePath) {
  const int panel = sim.addPanel();
  Update(0);
  sim.unplug(panel);
  sim.replug(panel, /*samePath=*/true);
  const std::size_t before = sim.panel(panel).received.size();

  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  const Bytes frame(64, 0x33);
  ASSERT_EQ(library->SendStreamFrame(0, frame.data(), 64), TEVLCD_OK);
  // Opening the stream and sending one frame together give the same arrivals as a first update, so
  // opening must not send a frame of its own.
  EXPECT_EQ(Arrivals(sim.panel(panel), before), kFirstUpdate);
  EXPECT_EQ(sim.panel(panel).bulkTransfers().back().bytes, frame);
  EXPECT_EQ(library->ClosePanelStream(0), TEVLCD_OK);
  ExpectOnlyOpenedIndicesHoldHandles();
}

struct PassingMiss {
  const char* name;
  tevsim::Fault fault;  // the path, when it has one, is replaced by panel 0's
  Strings messages;     // of the update that meets the miss
  // Whether the update that meets the miss still delivers its frame to panel 0. It decides how
  // many frames the test expects there.
  bool firstPanelServed;
};

class PassingMissTest : public ComeAndGoTest, public ::testing::WithParamInterface<PassingMiss> {};

TEST_P(PassingMissTest, KeepsEveryPanelsStateAndWinUsbFile) {
  const int first = sim.addPanel();
  const int second = sim.addPanel();
  Update(kAllDevices);
  const std::size_t filesOpened = sim.traceOf("WinUsb_Initialize").size();
  const auto openedFiles = [&] {
    std::size_t opened = 0;
    for (const auto& event : sim.traceOf("CreateFileW")) {
      // Only paths containing "usb#" count, which leaves out the HID opens that go through the
      // same CreateFileW.
      opened += event.arguments.find("usb#") != std::string::npos ? 1 : 0;
    }
    return opened;
  };
  const std::size_t winusbOpens = openedFiles();
  const std::size_t firstBefore = sim.panel(first).received.size();
  const std::size_t secondBefore = sim.panel(second).received.size();

  tevsim::Fault fault = GetParam().fault;
  // The parameters are built before any panel exists, so L"x" merely marks a fault tied to a path.
  // An empty path stays empty, and that fault is not narrowed to a panel.
  if (!fault.path.empty()) fault.path = sim.panel(first).config.hidPath;
  sim.addFault(fault);
  Update(0);  // its counting pass meets the miss
  EXPECT_EQ(sim.debugMessages(), GetParam().messages);
  sim.clearFaults();
  Update(kAllDevices);

  // When the miss does not stop Update(0), the first panel gets two frames, one from it and one
  // from the update of all. Otherwise only the second call reaches it. Neither case may show D0 or
  // 51, since the panel was already started.
  const Strings firstExpected = GetParam().firstPanelServed
                                    ? Strings{"bulk:01:64", "hid:7F", "bulk:01:64", "hid:7F"}
                                    : kLaterUpdate;
  EXPECT_EQ(Arrivals(sim.panel(first), firstBefore), firstExpected);
  EXPECT_EQ(Arrivals(sim.panel(second), secondBefore), kLaterUpdate);
  EXPECT_EQ(openedFiles(), winusbOpens);
  // Together with the unchanged count of opens, this shows that the later updates called
  // WinUsb_Initialize again on files kept from before the miss.
  EXPECT_GT(sim.traceOf("WinUsb_Initialize").size(), filesOpened);
  ExpectOnlyOpenedIndicesHoldHandles();
}

// The three faults tied to a path must pass without a message and with the frame delivered. The
// failing SetupDiGetClassDevsW ends the update instead, and its message carries ERROR_GEN_FAILURE,
// which is 31.
INSTANTIATE_TEST_SUITE_P(
    Misses, PassingMissTest,
    ::testing::Values(
        PassingMiss{"SharingViolation",
                    {"CreateFileW", 1, tevsim::FaultKind::Error, ERROR_SHARING_VIOLATION, L"x"},
                    {},
                    true},
        PassingMiss{"AccessDenied",
                    {"CreateFileW", 1, tevsim::FaultKind::Error, ERROR_ACCESS_DENIED, L"x"},
                    {},
                    true},
        PassingMiss{"AttributesUnreadable",
                    {"HidD_GetAttributes", 1, tevsim::FaultKind::Error, ERROR_GEN_FAILURE, L"x"},
                    {},
                    true},
        PassingMiss{
            "HidSetUnavailable",
            {"SetupDiGetClassDevsW", 1, tevsim::FaultKind::Error, ERROR_GEN_FAILURE, {}},
            {"[DADOZI][dll] hDevInfo Failed , error code = 31\n", "[DADOZI][dll] Index Failed\n"},
            false}),
    [](const ::testing::TestParamInfo<PassingMiss>& info) { return info.param.name; });

// A panel that stays unreadable: another program holds it, or its
// attributes cannot be read.
struct HeldPanel {
  const char* name;
  tevsim::Fault fault;       // on every call on the panel's HID path
  std::string graceVersion;  // what the count in the pass of grace reads
  Strings graceArrivals;     // what that count sends
};

class HeldPanelTest : public ComeAndGoTest, public ::testing::WithParamInterface<HeldPanel> {};

TEST_P(HeldPanelTest, CountsOnePassAfterItWasLastReadThenNotUntilItIsReadAgain) {
  const int panel = sim.addPanel();
  Update(0);  // its WinUSB file is open: each count is one counting pass
  const std::size_t before = sim.panel(panel).received.size();
  tevsim::Fault fault = GetParam().fault;
  fault.path = sim.panel(panel).config.hidPath;
  sim.addFault(fault);

  // The pass after the one that last read it still counts it; the next
  // does not, nor does any after it.
  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 1);
  EXPECT_EQ(Arrivals(sim.panel(panel), before), GetParam().graceArrivals);
  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 0);
  TiXmlDocument doc;
  library->GetLCDCapability(&doc);
  ASSERT_NE(doc.FirstChildElement("root"), nullptr);
  EXPECT_EQ(doc.FirstChildElement("root")->FirstChildElement("device"), nullptr);
  TevlcdPanelInfo info = {};
  info.size = sizeof info;
  EXPECT_EQ(library->GetPanelInfo(0, &info), TEVLCD_ERROR_NO_SUCH_PANEL);
  Update(0);
  EXPECT_EQ(sim.debugMessages(),
            (Strings{"[DADOZI][dll] FW Verison = " + GetParam().graceVersion + "\n",
                     "[DADOZI][dll] Index Failed\n"}));
  EXPECT_EQ(Arrivals(sim.panel(panel), before), GetParam().graceArrivals);
  // The index's state went with the panel.
  EXPECT_TRUE(sim.openHandles().empty());

  // Let go, it is a panel met afresh.
  sim.clearFaults();
  const std::size_t released = sim.panel(panel).received.size();
  Update(0);
  EXPECT_EQ(Arrivals(sim.panel(panel), released), kFirstUpdate);
  ExpectOnlyOpenedIndicesHoldHandles();
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldPanelTest,
    ::testing::Values(
        HeldPanel{"SharingViolation",
                  {"CreateFileW", 0, tevsim::FaultKind::Error, ERROR_SHARING_VIOLATION, L"x"},
                  "",
                  {}},
        HeldPanel{"AccessDenied",
                  {"CreateFileW", 0, tevsim::FaultKind::Error, ERROR_ACCESS_DENIED, L"x"},
                  "",
                  {}},
        HeldPanel{"AttributesUnreadable",
                  {"HidD_GetAttributes", 0, tevsim::FaultKind::Error, ERROR_GEN_FAILURE, L"x"},
                  "1.02",
                  {"hid:82"}}),
    [](const ::testing::TestParamInfo<HeldPanel>& info) { return info.param.name; });

// A panel unplugged and plugged back under its path while only counting
// passes look: the call that sees it gone, then a count that sees it back.
enum class Look { Count, Capability, PanelInfo };

struct ReplugSeenByACount {
  const char* name;
  Look unpluggedLook;
  bool winusbOpens;  // false: no WinUSB interface is listed, as under Wine
  Strings afterReplug;
};

class ReplugSeenByACountTest : public ComeAndGoTest,
                               public ::testing::WithParamInterface<ReplugSeenByACount> {};

TEST_P(ReplugSeenByACountTest, TheNextUpdateStartsThePanelUp) {
  const ReplugSeenByACount& param = GetParam();
  if (!param.winusbOpens) sim.setWinUsbOrder({});
  const int panel = sim.addPanel();
  Update(0);
  ASSERT_EQ(in().winusbOpened[0], param.winusbOpens);

  sim.unplug(panel);
  switch (param.unpluggedLook) {
    case Look::Count:
      EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 0);
      break;
    case Look::Capability: {
      TiXmlDocument doc;
      library->GetLCDCapability(&doc);
      ASSERT_NE(doc.FirstChildElement("root"), nullptr);
      EXPECT_EQ(doc.FirstChildElement("root")->FirstChildElement("device"), nullptr);
      break;
    }
    case Look::PanelInfo: {
      TevlcdPanelInfo info = {};
      info.size = sizeof info;
      EXPECT_EQ(library->GetPanelInfo(0, &info), TEVLCD_ERROR_NO_SUCH_PANEL);
      break;
    }
  }
  sim.replug(panel, /*samePath=*/true);
  sim.clearRecords();
  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 1);
  EXPECT_EQ(sim.debugMessages(), Strings{"[DADOZI][dll] FW Verison = 1.02\n"});

  Update(0);
  EXPECT_EQ(Arrivals(sim.panel(panel)), param.afterReplug);
  EXPECT_EQ(BrokenInvariant(sim, in(), 0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ReplugSeenByACountTest,
    ::testing::Values(
        ReplugSeenByACount{
            "CountWithoutWinUsb", Look::Count, false, {"hid:82", "hid:D0", "hid:51", "hid:7F"}},
        ReplugSeenByACount{"CapabilityWithoutWinUsb",
                           Look::Capability,
                           false,
                           {"hid:82", "hid:D0", "hid:51", "hid:7F"}},
        ReplugSeenByACount{"PanelInfoWithoutWinUsb",
                           Look::PanelInfo,
                           false,
                           {"hid:82", "hid:D0", "hid:51", "hid:7F"}},
        // The kept interface file would be found dead by the update; the
        // count has let it go already, so the start-up goes out once.
        ReplugSeenByACount{"CountWithWinUsb",
                           Look::Count,
                           true,
                           {"hid:82", "hid:D0", "hid:51", "hid:7F", "bulk:01:64", "hid:7F"}}),
    [](const ::testing::TestParamInfo<ReplugSeenByACount>& info) { return info.param.name; });

TEST_F(ComeAndGoTest, WhenAPanelLeavesTheOneBehindItIsNeverSentItsCommands) {
  tevsim::PanelConfig a;
  a.hidPath = L"\\\\?\\hid#first";
  tevsim::PanelConfig b;
  b.hidPath = L"\\\\?\\hid#second";
  const int first = sim.addPanel(a);
  const int second = sim.addPanel(b);
  Update(kAllDevices);
  sim.unplug(first);
  const std::size_t firstBefore = sim.panel(first).received.size();
  const std::size_t secondBefore = sim.panel(second).received.size();

  Update(0);  // index 0 is now the second panel
  Update(1);  // no panel there any more

  EXPECT_EQ(Arrivals(sim.panel(first), firstBefore), Strings{});
  // The second panel was already started at index 1, yet moving to index 0 makes it start again:
  // what was kept for index 0 belonged to the first panel's path.
  EXPECT_EQ(Arrivals(sim.panel(second), secondBefore), kFirstUpdate);
  ASSERT_EQ(in().deviceRecords->size(), 1u);
  EXPECT_EQ(in().deviceRecords->front()->devicePath, b.hidPath);
  // One message only: Update(1) finds no panel, while Update(0) succeeds silently.
  EXPECT_EQ(sim.debugMessages(), Strings{"[DADOZI][dll] Index Failed\n"});
  ExpectOnlyOpenedIndicesHoldHandles();
}

TEST_F(ComeAndGoTest, APanelAddedLaterGetsItsOwnRecordAndStartUp) {
  const int first = sim.addPanel();
  Update(0);
  const int second = sim.addPanel();
  const std::size_t firstBefore = sim.panel(first).received.size();

  Update(1);
  // Updating the older panel after the newcomer checks that adding a record leaves the existing
  // one in use.
  Update(0);

  EXPECT_EQ(Arrivals(sim.panel(second)), kFirstUpdate);
  EXPECT_EQ(Arrivals(sim.panel(first), firstBefore), kLaterUpdate);
  EXPECT_EQ(in().deviceRecords->size(), 2u);
  ExpectOnlyOpenedIndicesHoldHandles();
}

TEST_F(ComeAndGoTest, ManyReplugsKeepOneRecordAndOneInterfaceFile) {
  const int panel = sim.addPanel();
  for (int round = 0; round < 20; ++round) {
    Update(0);
    sim.unplug(panel);
    // Even rounds keep the path and odd ones change it, so both kinds of replug follow each other.
    // The last round, 19, leaves the panel under a new path.
    sim.replug(panel, /*samePath=*/round % 2 == 0);
  }
  Update(0);
  Update(0);
  EXPECT_EQ(in().deviceRecords->size(), 1u);
  EXPECT_EQ(Arrivals(sim.panel(panel), sim.panel(panel).received.size() - 2), kLaterUpdate);
  ExpectOnlyOpenedIndicesHoldHandles();
}

struct UnplugMoment {
  const char* name;
  const char* operation;
  int occurrence;
};

class UnplugDuringTheCall : public ComeAndGoTest,
                            public ::testing::WithParamInterface<UnplugMoment> {};

TEST_P(UnplugDuringTheCall, EndsThatPanelsWorkAndTheNextCallWorksWithThoseLeft) {
  const int leaving = sim.addPanel();
  const int staying = sim.addPanel();
  // The hook is set before the first update, so the occurrences are counted from that update's own
  // calls, and the panel vanishes in the middle of its work.
  sim.at(GetParam().operation, GetParam().occurrence, [&] { sim.unplug(leaving); });

  Update(kAllDevices);  // the first update of both, the leaving panel's first
  EXPECT_FALSE(sim.panel(leaving).present) << "the moment never came";
  EXPECT_EQ(sim.hangs(), 0);
  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 1);
  const std::size_t before = sim.panel(staying).received.size();

  Update(0);
  Update(0);

  // The panel left is at index 0 now and gets frames there.
  const Strings arrivals = Arrivals(sim.panel(staying), before);
  ASSERT_GE(arrivals.size(), 2u);
  // Only the last two arrivals are compared, so the result does not depend on whether the first
  // Update(0) had to send the start-up reports. The size check above keeps end() - 2 within the
  // list.
  EXPECT_EQ(Strings(arrivals.end() - 2, arrivals.end()), kLaterUpdate);
  ExpectOnlyOpenedIndicesHoldHandles();
}

// Counted within the first update of index 0: SetupDiGetClassDevsW 1 and 2 are
// the enumerations, 3 the registration's filter; the start-up sequence waits
// on its reports (WaitForSingleObject 1 to 4) before the bulk transfer's (5).
INSTANTIATE_TEST_SUITE_P(
    Moments, UnplugDuringTheCall,
    ::testing::Values(UnplugMoment{"BeforeTheRegistration", "SetupDiGetClassDevsW", 3},
                      UnplugMoment{"DuringTheStartUp", "WriteFile", 2},
                      UnplugMoment{"BeforeTheReply", "ReadFile", 1},
                      UnplugMoment{"BeforeTheInterfaceHandle", "WinUsb_Initialize", 1},
                      UnplugMoment{"BeforeTheBulkWrite", "WinUsb_WritePipe", 1},
                      UnplugMoment{"DuringTheBulkTransfer", "WaitForSingleObject", 5},
                      UnplugMoment{"BeforeThe7F", "WriteFile", 4}),
    [](const ::testing::TestParamInfo<UnplugMoment>& info) { return info.param.name; });

class PairingTest : public ComeAndGoTest, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(PairingTest, EachFrameReachesThePanelWhoseHidInterfaceHasItsIndex) {
  const std::vector<int> winusbOrder = GetParam();
  for (std::size_t i = 0; i < winusbOrder.size(); ++i) sim.addPanel();
  sim.setWinUsbOrder(winusbOrder);

  // The first round starts each panel and the second uses what was kept, so the pairing must hold
  // both times. That makes two bulk transfers per panel.
  for (int round = 0; round < 2; ++round) {
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(winusbOrder.size()); ++index) {
      Update(index);
    }
  }

  for (std::size_t id = 0; id < winusbOrder.size(); ++id) {
    SCOPED_TRACE(id);
    const auto bulk = sim.panel(static_cast<int>(id)).bulkTransfers();
    ASSERT_EQ(bulk.size(), 2u);
    // The frame's bytes are the index it was sent to, which is the panel's HID position.
    for (const auto& transfer : bulk)
      EXPECT_EQ(transfer.bytes, Bytes(64, static_cast<std::uint8_t>(id)));
  }
  ExpectOnlyOpenedIndicesHoldHandles();
}

// The orders {2, 0, 1} and {1, 2, 0} are inverses of each other. A mapping applied backwards would
// go unnoticed with {1, 0}, which is its own inverse, but not with these.
INSTANTIATE_TEST_SUITE_P(Orders, PairingTest,
                         ::testing::Values(std::vector<int>{1, 0}, std::vector<int>{2, 0, 1},
                                           std::vector<int>{1, 2, 0}));

}  // namespace
}  // namespace tevtest
