// UpdatePanelFromBuffer: what reaches each panel, in order, and what is left
// open afterwards.
#include <numeric>
#include <string>

#include "support/world_test.h"

namespace tevtest {
namespace {

using tevsim::Received;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Sends frames through UpdatePanelFromBuffer to simulated panels and checks the arrivals, the
// debug messages, the internal tables and the handles left open. An update enumerates, sends the
// start-up reports over HID if the panel has not had them, opens the WinUSB interface if needed,
// writes the frame and, only if that worked, sends a 7F. Failures are read from the debug
// messages. hidInitialised and winusbOpened carry over from one update to the next, so several
// tests send a second update to see what was kept or retried.
const Bytes k7F = Report(0x7F, {0x03, 0x00, 0x84, 0x03});
const Bytes kStartUp[] = {Report(0xD0), Report(0x51, {0x20, 0x12, 0x34}), k7F};

// Counts up from seed and wraps after 255: Frame(1000, 7) begins 7, 8, 9 and is back at 0 at
// offset 249. A frame shifted by a few bytes thus compares unequal.
Bytes Frame(std::size_t length, std::uint8_t seed) {
  Bytes frame(length);
  std::iota(frame.begin(), frame.end(), seed);
  return frame;
}

class PanelUpdateTest : public WorldTest {
 protected:
  void Update(std::int32_t index, const Bytes& frame) {
    library->UpdatePanelFromBuffer(index, frame.data(), static_cast<std::int32_t>(frame.size()));
  }

  // Only the WinUSB interface files and their sets may stay open between calls.
  void ExpectOnlyWinUsbFilesAndSetsOpen() {
    for (const tevsim::OpenHandle& handle : sim.openHandles()) {
      EXPECT_TRUE(handle.kind == "winusb-file" || handle.kind == "devinfo") << handle.kind;
    }
    // A record outlives the update, so a hidHandle not reset would still name a closed handle.
    for (const DeviceRecord* record : *in().deviceRecords) {
      EXPECT_EQ(record->hidHandle, INVALID_HANDLE_VALUE);
    }
    EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
    EXPECT_EQ(sim.hangs(), 0);
  }
};

TEST_F(PanelUpdateTest, FirstUpdateSendsStartUpThenFrameThen7FAndLaterOnesOnlyFrameAnd7F) {
  sim.addPanel();
  const Bytes first = Frame(320 * 240 * 3, 0);
  const Bytes second = Frame(1000, 7);

  Update(0, first);
  // A short frame goes out at its own 1000 bytes, not padded to the size of the picture.
  Update(0, second);

  EXPECT_EQ(Arrivals(sim.panel(0)), (Strings{"hid:D0", "hid:51", "hid:7F", "bulk:01:230400",
                                             "hid:7F", "bulk:01:1000", "hid:7F"}));
  const auto& received = sim.panel(0).received;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(received[i].bytes, kStartUp[i]) << i;
  EXPECT_EQ(received[3].bytes, first);
  EXPECT_EQ(received[4].bytes, k7F);
  EXPECT_EQ(received[5].bytes, second);
  EXPECT_EQ(received[6].bytes, k7F);

  EXPECT_TRUE(in().hidInitialised[0]);
  EXPECT_TRUE(in().winusbOpened[0]);
  // The set and the file are made once; each update has its own interface handle.
  // HID sets: three in the first update, one in the second; the WinUSB set once.
  EXPECT_EQ(sim.traceOf("SetupDiGetClassDevsW").size(), 5u);
  EXPECT_EQ(sim.traceOf("WinUsb_Initialize").size(), 2u);
  EXPECT_EQ(sim.traceOf("WinUsb_Free").size(), 2u);
  EXPECT_EQ(sim.traceOf("WinUsb_QueryPipe").size(), 2u);
  ExpectOnlyWinUsbFilesAndSetsOpen();
  // One device set and one interface file, which later updates use again.
  EXPECT_EQ(sim.openHandles().size(), 2u);
  EXPECT_TRUE(sim.debugMessages().empty());
}

TEST_F(PanelUpdateTest, TheInterfaceFileIsOpenedForOverlappedIo) {
  tevsim::PanelConfig config;
  config.winusbPath = L"\\\\?\\usb#panel-winusb";
  sim.addPanel(config);
  Update(0, Frame(16, 0));
  // Without this flag the test would also pass if no CreateFileW matched the path, since the check
  // in the loop would never run.
  bool opened = false;
  for (const auto& event : sim.traceOf("CreateFileW")) {
    if (event.arguments.find("usb#panel-winusb") == std::string::npos) continue;
    opened = true;
    // 0x40000080 is FILE_FLAG_OVERLAPPED (0x40000000) with FILE_ATTRIBUTE_NORMAL (0x80). WinUSB
    // needs a file opened with the first.
    EXPECT_NE(event.arguments.find("0x40000080"), std::string::npos) << event.arguments;
  }
  EXPECT_TRUE(opened);
}

TEST_F(PanelUpdateTest, IndexOutsideThePanelsFoundIsRefused) {
  // Valid indices run from 0 to panels - 1, so 2 is refused with two panels and even 0 is with
  // none.
  const struct {
    int panels;
    std::int32_t index;
  } cases[] = {{0, 0}, {1, 1}, {1, -1}, {1, 256}, {2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.panels << " panels, index " << c.index);
    // The exact comparisons below count on no panel and no message being left from the case
    // before.
    restart();
    for (int i = 0; i < c.panels; ++i) sim.addPanel();

    Update(c.index, Frame(8, 0));

    EXPECT_EQ(sim.debugMessages(), Strings{"[DADOZI][dll] Index Failed\n"});
    for (const auto& panel : sim.panels()) EXPECT_TRUE(panel.received.empty());
    EXPECT_TRUE(sim.openHandles().empty());
  }
}

TEST_F(PanelUpdateTest, AllPanelsWithNoPanelDoesNothing) {
  // With no panel, index 0 is an index failure, but kAllDevices simply has nothing to send to and
  // reports nothing.
  Update(kAllDevices, Frame(8, 0));
  EXPECT_TRUE(sim.debugMessages().empty());
  EXPECT_TRUE(sim.traceOf("CreateFileW").empty());
}

TEST_F(PanelUpdateTest, AllPanelsGoInIndexOrderEachThroughItsOwnInterface) {
  tevsim::PanelConfig a;
  // The differing pipe ids show which interface a frame went through: 01 belongs to panel 0 and 02
  // to panel 1.
  a.pipeId = 0x01;
  tevsim::PanelConfig b;
  b.pipeId = 0x02;
  sim.addPanel(a);
  sim.addPanel(b);
  const Bytes frame = Frame(4096, 3);

  Update(kAllDevices, frame);

  EXPECT_EQ(Arrivals(sim.panel(0)),
            (Strings{"hid:D0", "hid:51", "hid:7F", "bulk:01:4096", "hid:7F"}));
  EXPECT_EQ(Arrivals(sim.panel(1)),
            (Strings{"hid:D0", "hid:51", "hid:7F", "bulk:02:4096", "hid:7F"}));
  EXPECT_EQ(sim.panel(1).bulkTransfers()[0].bytes, frame);
  // Panel 0's update ends before panel 1's begins.
  EXPECT_LT(sim.panel(0).received.back().at, sim.panel(1).received.front().at);
  EXPECT_TRUE(in().winusbOpened[0]);
  EXPECT_TRUE(in().winusbOpened[1]);
  ExpectOnlyWinUsbFilesAndSetsOpen();
}

TEST_F(PanelUpdateTest, IndicesAboveFifteenHaveTheirOwnPipeEntries) {
  for (int i = 0; i < 20; ++i) {
    tevsim::PanelConfig config;
    // Index 19 gets 0x01 + 19 % 3 = 0x02, while index 3, which is 19 - 16, gets 0x01. A table that
    // wrapped at 16 entries would mix the two up.
    config.pipeId = static_cast<std::uint8_t>(0x01 + i % 3);
    sim.addPanel(config);
  }
  Update(19, Frame(64, 0));
  EXPECT_EQ(Arrivals(sim.panel(19)),
            (Strings{"hid:D0", "hid:51", "hid:7F", "bulk:02:64", "hid:7F"}));
  EXPECT_EQ(in().winUsbInfo->outPipeId[19], 0x02);
}

TEST_F(PanelUpdateTest, InPipeIsNeverWrittenTo) {
  tevsim::PanelConfig config;
  // The top bit of a USB endpoint address marks an IN endpoint, so outPipeId stays 0. The update
  // then reports error 87, ERROR_INVALID_PARAMETER, without trying a write.
  config.pipeId = 0x81;
  sim.addPanel(config);

  Update(0, Frame(64, 0));

  EXPECT_EQ(in().winUsbInfo->inPipeId[0], 0x81);
  EXPECT_EQ(in().winUsbInfo->outPipeId[0], 0);
  EXPECT_TRUE(sim.traceOf("WinUsb_WritePipe").empty());
  EXPECT_EQ(sim.debugMessages(), Strings{"[DADOZI][dll] i = 0, error code = 87\n"});
  // No frame, so no 0x7F after it.
  EXPECT_EQ(Arrivals(sim.panel(0)), (Strings{"hid:D0", "hid:51", "hid:7F"}));
  ExpectOnlyWinUsbFilesAndSetsOpen();
}

TEST_F(PanelUpdateTest, UnavailableWinUsbSetEndsTheUpdateAfterTheHidChannel) {
  sim.addPanel();
  sim.setWinUsbSetUnavailable(ERROR_GEN_FAILURE);

  Update(0, Frame(64, 0));

  // Without a set the update stops after this one message; the failures further on go as far as
  // the transfer and add a second one. The start-up had already gone out, so hidInitialised stays
  // true.
  EXPECT_EQ(sim.debugMessages(),
            Strings{"[DADOZI][dll] TEVWinUSBInfo.deviceInfo 0 Failed , error code = 31\n"});
  EXPECT_EQ(Arrivals(sim.panel(0)), (Strings{"hid:D0", "hid:51", "hid:7F"}));
  EXPECT_TRUE(in().hidInitialised[0]);
  EXPECT_FALSE(in().winusbOpened[0]);
  EXPECT_TRUE(sim.openHandles().empty());
}

TEST_F(PanelUpdateTest, InterfaceFileThatDoesNotOpenIsRetriedWithANewSet) {
  tevsim::PanelConfig config;
  config.winusbPath = L"\\\\?\\usb#panel-winusb";
  sim.addPanel(config);
  sim.addFault(
      {"CreateFileW", 1, tevsim::FaultKind::Error, ERROR_ACCESS_DENIED, config.winusbPath});

  Update(0, Frame(64, 0));
  // 5 is ERROR_ACCESS_DENIED, from the open. The update still goes on to the transfer, which
  // reports 6, ERROR_INVALID_HANDLE.
  EXPECT_EQ(sim.debugMessages(),
            (Strings{"[DADOZI][dll] TEVWinUSBInfo.intfHandle 0 Failed , error code = 5\n",
                     "[DADOZI][dll] i = 0, error code = 6\n"}));
  EXPECT_FALSE(in().winusbOpened[0]);
  EXPECT_EQ(in().winUsbInfo->intfHandle[0], INVALID_HANDLE_VALUE);
  EXPECT_TRUE(sim.panel(0).bulkTransfers().empty());

  // winusbOpened stayed false, so this update opens the interface anew; the fault applied to the
  // first open only.
  Update(0, Frame(64, 0));
  EXPECT_TRUE(in().winusbOpened[0]);
  EXPECT_EQ(sim.panel(0).bulkTransfers().size(), 1u);
  // The first update's set was destroyed before the second was made.
  EXPECT_EQ(sim.traceOf("SetupDiDestroyDeviceInfoList").size(),
            sim.traceOf("SetupDiGetClassDevsW").size() - 1);
  ExpectOnlyWinUsbFilesAndSetsOpen();
  EXPECT_EQ(sim.openHandles().size(), 2u);
}

TEST_F(PanelUpdateTest, NoInterfaceAtTheMemberIndexOpensNothing) {
  const int panel = sim.addPanel();
  // Gone just before the WinUSB set is made (sets 1 to 3 are HID sets): the
  // set lists no interface at all.
  sim.at("SetupDiGetClassDevsW", 4, [&] { sim.unplug(panel); });

  Update(0, Frame(64, 0));

  // 259 is ERROR_NO_MORE_ITEMS, the answer of an empty set. With no interface there is no path to
  // ask for, so detailData stays null.
  EXPECT_EQ(sim.debugMessages(),
            (Strings{"[DADOZI][dll] TEVWinUSBInfo.interfaceData 0 Failed , error code = 259\n",
                     "[DADOZI][dll] i = 0, error code = 6\n"}));
  EXPECT_FALSE(in().winusbOpened[0]);
  EXPECT_TRUE(sim.traceOf("WinUsb_Initialize").empty());
  EXPECT_EQ(in().winUsbInfo->detailData, nullptr);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
}

TEST_F(PanelUpdateTest, FailedDetailQueryOfTheInterfaceIsReportedWithItsError) {
  // The size query, then the query that fills the record.
  for (const int query : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "query " << query << " fails");
    restart();
    const int panel = sim.addPanel();
    // The path ties the count to this WinUSB interface, so the detail queries of the HID
    // enumerations do not use it up.
    sim.addFault({"SetupDiGetDeviceInterfaceDetailW", query, tevsim::FaultKind::Error,
                  ERROR_GEN_FAILURE, sim.panel(panel).config.winusbPath});

    Update(0, Frame(64, 0));

    EXPECT_EQ(sim.debugMessages(),
              (Strings{"[DADOZI][dll] TEVWinUSBInfo.detailData 0 Failed , error code = 31\n",
                       "[DADOZI][dll] i = 0, error code = 6\n"}));
    EXPECT_FALSE(in().winusbOpened[0]);
    EXPECT_TRUE(sim.traceOf("WinUsb_Initialize").empty());
    // A record is made only once the size is known.
    EXPECT_EQ(in().winUsbInfo->detailData == nullptr, query == 1);
    EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();

    // The failure must not stick: with the fault gone, the same library opens the interface and
    // delivers the frame.
    sim.clearFaults();
    Update(0, Frame(64, 0));
    EXPECT_TRUE(in().winusbOpened[0]);
    EXPECT_EQ(sim.panel(panel).bulkTransfers().size(), 1u);
  }
}

TEST_F(PanelUpdateTest, LongInterfacePathIsOpenedWhole) {
  tevsim::PanelConfig config;
  // 8 + 300 = 308 characters, more than MAX_PATH (260), so a path cut to a buffer of that size
  // would not open.
  config.winusbPath = L"\\\\?\\usb#" + std::wstring(300, L'p');
  sim.addPanel(config);

  Update(0, Frame(64, 0));

  EXPECT_TRUE(in().winusbOpened[0]);
  EXPECT_EQ(sim.panel(0).bulkTransfers().size(), 1u);
}

struct TransferFault {
  const char* name;
  tevsim::Fault fault;
  std::string message;
  tevsim::Micros waited;  // beyond the update's enumerations
};

class TransferFaults : public PanelUpdateTest,
                       public ::testing::WithParamInterface<TransferFault> {};

TEST_P(TransferFaults, FailedTransferIsReportedBoundedAndNotFollowedBy7F) {
  sim.addPanel();
  const Bytes frame = Frame(64, 0);
  Update(0, frame);  // the start-up sequence is behind us
  const std::size_t arrivals = sim.panel(0).received.size();
  const tevsim::Micros begin = sim.now();
  sim.addFault(GetParam().fault);
  // An aborted transfer ends only when it is waited for.
  sim.setAbortsEndAtNextWait(true);

  Update(0, frame);

  EXPECT_EQ(sim.requestsUnderWay(), 0);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
  EXPECT_EQ(sim.debugMessages(), Strings{GetParam().message});
  EXPECT_EQ(sim.panel(0).received.size(), arrivals);  // neither the frame nor a 0x7F
  // The 100 ms pass in the enumerations whether or not the transfer starts; only NeverEnds adds
  // the transfer's limit of 5000 ms.
  EXPECT_EQ(sim.now() - begin, 100 * kMs + GetParam().waited);
  ExpectOnlyWinUsbFilesAndSetsOpen();
}

// 121 is ERROR_SEM_TIMEOUT, given when the wait runs out. In NoEvent the event cannot be made, so
// its error 8, ERROR_NOT_ENOUGH_MEMORY, is reported and no frame reaches the panel.
INSTANTIATE_TEST_SUITE_P(
    Faults, TransferFaults,
    ::testing::Values(
        TransferFault{"RefusedAtOnce",
                      {"WinUsb_WritePipe", 1, tevsim::FaultKind::Error, ERROR_GEN_FAILURE, {}},
                      "[DADOZI][dll] i = 0, error code = 31\n",
                      0},
        TransferFault{"NeverEnds",
                      {"WinUsb_WritePipe", 1, tevsim::FaultKind::NeverEnds, 0, {}},
                      "[DADOZI][dll] i = 0, error code = 121\n",
                      5000 * kMs},
        TransferFault{"NoEvent",
                      {"CreateEventW", 1, tevsim::FaultKind::Error, ERROR_NOT_ENOUGH_MEMORY, {}},
                      "[DADOZI][dll] i = 0, error code = 8\n",
                      0}),
    [](const ::testing::TestParamInfo<TransferFault>& info) { return info.param.name; });

TEST_F(PanelUpdateTest, PanelRemovedBeforeTheRefreshIsAnIndexFailure) {
  const int panel = sim.addPanel();
  // The first set still lists the panel and the second no longer does, so index 0 stops being
  // valid in the middle of the update, before any report is sent.
  sim.at("SetupDiGetClassDevsW", 2, [&] { sim.unplug(panel); });

  Update(0, Frame(64, 0));

  EXPECT_EQ(sim.debugMessages(), Strings{"[DADOZI][dll] Index Failed\n"});
  EXPECT_TRUE(sim.panel(panel).received.empty());
}

TEST_F(PanelUpdateTest, PanelMissedByTheRegistrationGetsItsRecordFromTheEnumeration) {
  sim.addPanel();
  sim.addPanel();
  // The second panel's interface does not open while the records are made:
  // opens 1-4 are the two enumerations, 5 and 6 the registration's filter.
  sim.addFault({"CreateFileW", 6, tevsim::FaultKind::Error, ERROR_ACCESS_DENIED, {}});

  Update(1, Frame(64, 0));

  // Both records exist although the sixth open failed, so the panel was picked up later in the
  // same update.
  ASSERT_EQ(in().deviceRecords->size(), 2u);
  EXPECT_EQ(Arrivals(sim.panel(1)),
            (Strings{"hid:D0", "hid:51", "hid:7F", "bulk:01:64", "hid:7F"}));
  EXPECT_TRUE(sim.panel(0).received.empty());
  ExpectOnlyWinUsbFilesAndSetsOpen();
}

TEST_F(PanelUpdateTest, ImpossibleArgumentsAreIgnored) {
  sim.addPanel();
  const Bytes frame = Frame(8, 0);
  // A negative length and a null frame are turned away before any system call, so not even an
  // enumeration shows in the trace.
  library->UpdatePanelFromBuffer(0, frame.data(), -1);
  library->UpdatePanelFromBuffer(0, nullptr, 8);
  EXPECT_TRUE(sim.trace().empty());
}

TEST_F(PanelUpdateTest, UnloadingClosesWhatTheUpdatesLeftOpen) {
  sim.addPanel();
  sim.addPanel();
  Update(kAllDevices, Frame(64, 0));
  // Two panels with a device set and an interface file each make four.
  ASSERT_EQ(sim.openHandles().size(), 4u);

  EXPECT_TRUE(library->unload());
  EXPECT_TRUE(sim.openHandles().empty());
}

}  // namespace
}  // namespace tevtest
