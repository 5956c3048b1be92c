// Panels that go away and come back.
#include "sim_test.h"

namespace simtest {
namespace {

using UnplugTest = SimTest;

TEST_F(UnplugTest, OpenHandlesGoDeadAndPendingRequestsEndWithTheDevice) {
  tevsim::PanelConfig silent;
  // The panel sends no replies, so only the unplug can end the read below.
  silent.answers = false;
  sim.addPanel(silent);
  HANDLE file = OpenHid(0);
  tevsim::Report reply{};
  OVERLAPPED ov{};
  ov.hEvent = Event();
  EXPECT_FALSE(ReadFile(file, reply.data(), 65, nullptr, &ov));

  sim.unplug(0);
  // A timeout of 0 shows that the unplug itself signalled the event, with no need for time to
  // pass.
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
  DWORD read = 0;
  // The signalled event says only that the request ended. How it ended has to be read here, and it
  // is an error.
  EXPECT_FALSE(GetOverlappedResult(file, &ov, &read, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));

  tevsim::Report report = Command(0x7F);
  // The OVERLAPPED can be used again because the read that held it has ended.
  EXPECT_FALSE(WriteFile(file, report.data(), 65, nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  // A dead handle is still a handle: closing it is no misuse.
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(sim.misuse().empty()) << Misuse();
}

// A set lists what was present when it was made. One made before the unplug still gives the path,
// while a new one is empty, so a listed path may fail to open.
TEST_F(UnplugTest, SnapshotKeepsListingTheDeviceButItsPathsNoLongerOpen) {
  sim.addPanel();
  GUID hid;
  HidD_GetHidGuid(&hid);
  HDEVINFO before = HidSet();
  sim.unplug(0);

  const std::wstring path = sim.panel(0).config.hidPath;
  EXPECT_EQ(PathsOf(before, hid), std::vector<std::wstring>{path});
  EXPECT_TRUE(PathsOf(HidSet(), hid).empty());
  EXPECT_EQ(OpenHid(0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenWinUsb(0), INVALID_HANDLE_VALUE);
}

TEST_F(UnplugTest, ReplugIsANewDeviceThatKeepsWhatThePanelReceived) {
  tevsim::PanelConfig config;
  // Micros counts microseconds, so this is a delay of 5 ms.
  config.replyDelay = 5 * tevsim::Micros{1000};
  sim.addPanel(config);
  const std::wstring oldPath = sim.panel(0).config.hidPath;
  HANDLE old = OpenHid(0, 0);
  tevsim::Report report = Command(0xD0);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(old, report.data(), 65, &count, nullptr));

  // The reply due in 5 ms is lost with the device; the old handle stays dead.
  sim.unplug(0);
  sim.replug(0, /*samePath=*/true);
  EXPECT_TRUE(sim.panel(0).present);
  EXPECT_EQ(sim.panel(0).config.hidPath, oldPath);
  EXPECT_FALSE(WriteFile(old, report.data(), 65, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  HANDLE fresh = OpenHid(0);
  ASSERT_TRUE(IsValidHandle(fresh));
  // Passes the 5 ms at which the old reply was due, so a reply that survived the unplug would be
  // waiting for the read below.
  Sleep(10);
  tevsim::Report reply{};
  OVERLAPPED ov{};
  EXPECT_FALSE(ReadFile(fresh, reply.data(), 65, nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING)) << "the old reply arrived";
  // Ends the read here, so that it is not still pending when the device is replaced again.
  EXPECT_TRUE(CancelIoEx(fresh, &ov));
  EXPECT_TRUE(sim.panel(0).sent.empty());
  // Only the first write counts. The one through the dead handle never reached the panel, and the
  // record outlasts the unplug.
  EXPECT_EQ(sim.panel(0).received.size(), 1u);

  // The panel is still present here, so replug is also called without an unplug before it. With
  // samePath false the device gets a new path, and the old one no longer opens.
  sim.replug(0, /*samePath=*/false);
  EXPECT_NE(sim.panel(0).config.hidPath, oldPath);
  EXPECT_EQ(Open(oldPath), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(IsValidHandle(OpenHid(0)));
}

}  // namespace
}  // namespace simtest
