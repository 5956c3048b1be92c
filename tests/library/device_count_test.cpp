// CheckNumberOfSupportedDevices: the count, the registration on first use and
// the firmware version of the panel at index 0.
#include <string>

#include "support/world_test.h"

namespace tevtest {
namespace {

using DeviceCountTest = WorldTest;
using Strings = std::vector<std::string>;

TEST_F(DeviceCountTest, NoPanelCountsZeroAndTouchesNothing) {
  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 0);
  EXPECT_TRUE(sim.traceOf("CreateFileW").empty());
  EXPECT_TRUE(sim.debugMessages().empty());
  EXPECT_TRUE(in().deviceRecords->empty());
  EXPECT_EQ(sim.now(), 200 * kMs);  // the enumeration's pause and the call's own
}

TEST_F(DeviceCountTest, RegistersOnFirstUseAndAsksPanelZeroForItsVersionEachTime) {
  sim.addPanel();
  sim.addPanel();

  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 2);
  EXPECT_EQ(in().deviceRecords->size(), 2u);
  // Three pauses of 100 ms: the first enumeration, the second one made by the refresh, and the
  // call's own. Registration adds none.
  EXPECT_EQ(sim.now(), 300 * kMs);  // no WinUSB file open yet: the slots are refreshed

  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 2);
  EXPECT_EQ(in().deviceRecords->size(), 2u);

  // One message per call, although the records were made only in the first. The version is asked
  // again and not remembered.
  EXPECT_EQ(sim.debugMessages(),
            (Strings{"[DADOZI][dll] FW Verison = 1.02\n", "[DADOZI][dll] FW Verison = 1.02\n"}));
  ASSERT_EQ(sim.panel(0).hidReports().size(), 2u);
  for (const auto& report : sim.panel(0).hidReports()) EXPECT_EQ(report.bytes, Report(0x82));
  EXPECT_TRUE(sim.panel(1).received.empty());
  // The version query works on a handle of its own that is closed before the call returns. The
  // records must keep INVALID_HANDLE_VALUE, which marks the HID channel as not yet opened.
  for (const DeviceRecord* record : *in().deviceRecords) {
    EXPECT_EQ(record->hidHandle, INVALID_HANDLE_VALUE);
  }
  EXPECT_TRUE(sim.openHandles().empty());
}

TEST_F(DeviceCountTest, PanelRemovedBeforeTheRefreshCountsZeroSilently) {
  const int panel = sim.addPanel();
  // The second device set is the one of the refresh. The panel is thus counted as 1 by the first
  // enumeration and is gone in the second, and the result must follow the second: no record and no
  // version query.
  sim.at("SetupDiGetClassDevsW", 2, [&] { sim.unplug(panel); });

  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 0);
  EXPECT_TRUE(sim.debugMessages().empty());
  EXPECT_TRUE(in().deviceRecords->empty());
}

TEST_F(DeviceCountTest, UnopenedHandleGivesAnEmptyVersion) {
  sim.addPanel();
  // Opens: the two enumerations, the registration's filter, then the query's.
  sim.addFault({"CreateFileW", 4, tevsim::FaultKind::Error, ERROR_ACCESS_DENIED, {}});

  // The count does not depend on the version: the failed fourth open only leaves the text after
  // the equals sign empty, and nothing is sent to the panel.
  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 1);
  EXPECT_EQ(sim.debugMessages(), Strings{"[DADOZI][dll] FW Verison = \n"});
  EXPECT_TRUE(sim.panel(0).received.empty());
  EXPECT_EQ(in().deviceRecords->front()->hidHandle, INVALID_HANDLE_VALUE);
}

TEST_F(DeviceCountTest, SilentPanelCostsOneBoundedWait) {
  tevsim::PanelConfig config;
  config.answers = false;
  sim.addPanel(config);

  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 1);
  EXPECT_EQ(sim.debugMessages(), Strings{"[DADOZI][dll] FW Verison = \n"});
  // The three pauses of a first use, 300 ms, plus a single wait of 1000 ms for the reply that does
  // not come, 1300 ms in all. A retry or a second wait would show here.
  EXPECT_EQ(sim.now(), 300 * kMs + 1000 * kMs);
  EXPECT_EQ(sim.hangs(), 0);
  EXPECT_TRUE(sim.openHandles().empty());
}

TEST_F(DeviceCountTest, OnceAFrameHasGoneOutTheCountEnumeratesOnce) {
  sim.addPanel();
  const std::uint8_t frame[3] = {1, 2, 3};
  library->UpdatePanelFromBuffer(0, frame, sizeof frame);
  // This flag is the precondition of the test: with a WinUSB file open the count leaves out the
  // refresh.
  ASSERT_TRUE(in().winusbOpened[0]);
  // Taken after the update, because that call makes pauses and device sets of its own, which must
  // not enter the differences below.
  const std::size_t pausesBefore = sim.traceOf("Sleep").size();
  const std::size_t setsBefore = sim.traceOf("SetupDiGetClassDevsW").size();

  EXPECT_EQ(library->CheckNumberOfSupportedDevices(), 1);
  // Two pauses, the enumeration's and the call's own, against three on first use. The single
  // device set also shows that nothing is registered again, since that would need a listing with a
  // set of its own.
  EXPECT_EQ(sim.traceOf("Sleep").size() - pausesBefore, 2u);
  EXPECT_EQ(sim.traceOf("SetupDiGetClassDevsW").size() - setsBefore, 1u);
}

}  // namespace
}  // namespace tevtest
