// Faults and moments: calls made to fail, never to end, or to lose their
// device, and actions run just before a chosen call.
#include "sim_test.h"

namespace simtest {
namespace {

using FaultsTest = SimTest;
using tevsim::Fault;
using tevsim::FaultKind;

// Occurrences are counted per path when the fault names one. The opens go to panels 1, 0, 1, 1, so
// the third call is the second on panel 1's path and the only one to fail.
TEST_F(FaultsTest, ErrorFaultHitsOnlyItsOccurrenceOnItsPath) {
  sim.addPanel();
  sim.addPanel();
  const std::wstring target = sim.panel(1).config.hidPath;
  sim.addFault(Fault{"CreateFileW", 2, FaultKind::Error, ERROR_ACCESS_DENIED, target});

  HANDLE handles[] = {OpenHid(1), OpenHid(0), OpenHid(1), OpenHid(1)};
  EXPECT_TRUE(IsValidHandle(handles[0]));
  EXPECT_TRUE(IsValidHandle(handles[1])) << "a call on another path counted";
  EXPECT_EQ(handles[2], INVALID_HANDLE_VALUE);
  EXPECT_TRUE(IsValidHandle(handles[3]));
  // A failed call is traced like the rest, so all four opens appear, and index 2 carries the
  // injected ERROR_ACCESS_DENIED as err=5.
  const std::vector<tevsim::TraceEvent> opens = sim.traceOf("CreateFileW");
  ASSERT_EQ(opens.size(), 4u);
  EXPECT_EQ(opens[2].result, "INVALID_HANDLE_VALUE err=5");
}

TEST_F(FaultsTest, OccurrenceZeroHitsEveryCallUntilCleared) {
  // Occurrence 0 stands for every call, and no path is given because CreateEventW has none to
  // match.
  sim.addFault(Fault{"CreateEventW", 0, FaultKind::Error, ERROR_NOT_ENOUGH_MEMORY, {}});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Event(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  }
  sim.clearFaults();
  EXPECT_TRUE(IsValidHandle(Event()));
}

TEST_F(FaultsTest, NeverEndingWriteStaysPendingUntilCancelled) {
  sim.addPanel();
  sim.addFault(Fault{"WriteFile", 1, FaultKind::NeverEnds, 0, {}});
  HANDLE file = OpenHid(0);
  tevsim::Report report = Command(0xD0);
  OVERLAPPED ov{};
  ov.hEvent = Event();

  EXPECT_FALSE(WriteFile(file, report.data(), 65, nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  // The timeout ends the wait, not the request: the write is still pending afterwards and has to
  // be cancelled.
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 5000), WAIT_TIMEOUT);
  // A null OVERLAPPED cancels every request this process has pending on the handle. It must come
  // before the next call, which waits with TRUE for a write that would otherwise never end.
  EXPECT_TRUE(CancelIoEx(file, nullptr));
  DWORD written = 0;
  EXPECT_FALSE(GetOverlappedResult(file, &ov, &written, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_TRUE(sim.panel(0).received.empty());
  // A wait with a finite timeout does not count as a hang, nor does a wait for a request already
  // cancelled.
  EXPECT_EQ(sim.hangs(), 0);
}

TEST_F(FaultsTest, DeviceGoneUnplugsTheAddressedDeviceBeforeTheCall) {
  sim.addPanel();
  sim.addPanel();
  HANDLE file = OpenHid(1);
  // The fault names no path, so the handle passed to the call decides which panel goes: file
  // belongs to panel 1, and panel 0 stays.
  sim.addFault(Fault{"HidD_GetAttributes", 1, FaultKind::DeviceGone, 0, {}});

  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  EXPECT_FALSE(HidD_GetAttributes(file, &attributes));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_FALSE(sim.panel(1).present);
  EXPECT_TRUE(sim.panel(0).present);
}

TEST_F(FaultsTest, MomentRunsJustBeforeItsCall) {
  sim.addPanel();
  // The action is tied to the second CreateFileW. The first open still finds the panel, while the
  // second finds it already unplugged and reports a missing file, not a lost device.
  sim.at("CreateFileW", 2, [&] { sim.unplug(0); });

  HANDLE first = OpenHid(0);
  EXPECT_TRUE(IsValidHandle(first));
  EXPECT_TRUE(sim.panel(0).present);
  EXPECT_EQ(OpenHid(0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace simtest
