// Files on HID paths, reports over them, overlapped requests, waits and the
// virtual clock.
#include <cstring>

#include "sim_test.h"

namespace simtest {
namespace {

// Adds a complete overlapped write to the shared fixture, so tests about replies need not repeat
// it.
class DeviceIoTest : public SimTest {
 protected:
  // Sends one report on an overlapped handle and waits for it to go out.
  void Send(HANDLE file, std::uint8_t command) {
    tevsim::Report report = Command(command);
    // The request refers to this local and to the report, so the write has to finish before Send
    // returns.
    OVERLAPPED ov{};
    ov.hEvent = Event();
    EXPECT_FALSE(WriteFile(file, report.data(), 65, nullptr, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 1000), WAIT_OBJECT_0);
    DWORD written = 0;
    // FALSE is enough because the event has already fired; taking the result also makes the
    // simulator forget the request.
    EXPECT_TRUE(GetOverlappedResult(file, &ov, &written, FALSE));
    EXPECT_EQ(written, 65u);
    CloseHandle(ov.hEvent);
  }
};

// Sets up three devices that fail differently: one refuses to open, one is held by somebody else,
// and one opens but cannot report its attributes.
TEST_F(DeviceIoTest, OpenChoosesByPathAndRefusesWhatWindowsRefuses) {
  tevsim::PanelConfig locked;
  locked.hidOpenFails = true;
  sim.addPanel(locked);
  tevsim::HidDeviceConfig held;
  held.paths = {L"\\\\?\\hid#held"};
  held.heldExclusively = true;
  sim.addHidDevice(held);
  tevsim::HidDeviceConfig mute;
  mute.paths = {L"\\\\?\\hid#mute"};
  mute.attributesFail = true;
  sim.addHidDevice(mute);

  EXPECT_EQ(OpenHid(0), INVALID_HANDLE_VALUE);
  // The error is read straight after each failed open, before another call can replace it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Open(L"\\\\?\\hid#nothing-here"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Open(held.paths[0]), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  // The WinUSB path of the same panel opens as a file of its own kind.
  HANDLE winusb = OpenWinUsb(0);
  ASSERT_TRUE(IsValidHandle(winusb));
  EXPECT_EQ(sim.openHandles().back().kind, "winusb-file");

  HANDLE device = Open(L"\\\\?\\HID#MUTE", 0);  // paths compare without regard to case
  ASSERT_TRUE(IsValidHandle(device));
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  EXPECT_FALSE(HidD_GetAttributes(device, &attributes));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

TEST_F(DeviceIoTest, OverlappedReadPendsUntilAWaitSeesTheReplyArrive) {
  tevsim::PanelConfig config;
  config.replyDelay = 3 * kMs;
  sim.addPanel(config);
  HANDLE file = OpenHid(0);
  HIDD_ATTRIBUTES attributes{};
  // HidD_GetAttributes expects the caller to fill in the structure's size first.
  attributes.Size = sizeof attributes;
  ASSERT_TRUE(HidD_GetAttributes(file, &attributes));
  EXPECT_EQ(attributes.VendorID, tevsim::kPanelVendorId);
  EXPECT_EQ(attributes.ProductID, tevsim::kPanelProductId);

  // Without the link model the write takes no virtual time, so the reply is due at exactly 3 ms.
  Send(file, 0x82);
  tevsim::Report reply{};
  OVERLAPPED ov{};
  ov.hEvent = Event();
  EXPECT_FALSE(ReadFile(file, reply.data(), 65, nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  DWORD read = 0;
  // Asking without waiting leaves the clock alone, so the reply cannot have arrived yet.
  EXPECT_FALSE(GetOverlappedResult(file, &ov, &read, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  EXPECT_EQ(reply[3], 0) << "filled before the report arrived";

  // The wait advances the clock just to the reply at 3 ms, not through the whole 1000 ms timeout.
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 1000), WAIT_OBJECT_0);
  EXPECT_EQ(sim.now(), 3 * kMs);
  // A finished request leaves its status in Internal, 0 for success, and its byte count in
  // InternalHigh.
  EXPECT_EQ(ov.Internal, 0u);
  EXPECT_EQ(ov.InternalHigh, 65u);
  EXPECT_EQ(std::memcmp(&reply[3], "1.02", 4), 0);
  ASSERT_TRUE(GetOverlappedResult(file, &ov, &read, FALSE));
  EXPECT_EQ(read, 65u);
  ASSERT_EQ(sim.panel(0).sent.size(), 1u);
  EXPECT_EQ(sim.panel(0).sent[0].at, 3 * kMs);

  // The result was taken: the request is forgotten.
  EXPECT_FALSE(GetOverlappedResult(file, &ov, &read, FALSE));
  // Asking again for a result already taken both fails and counts as one misuse.
  EXPECT_EQ(sim.misuse().size(), 1u) << Misuse();
}

TEST_F(DeviceIoTest, CancelEndsAPendingReadAndSignalsItsEvent) {
  tevsim::PanelConfig silent;
  silent.answers = false;
  sim.addPanel(silent);
  HANDLE file = OpenHid(0);
  Send(file, 0xD0);

  tevsim::Report reply;
  // A recognisable fill shows later whether the cancelled read touched the buffer.
  reply.fill(0x55);
  OVERLAPPED ov{};
  ov.hEvent = Event();
  EXPECT_FALSE(ReadFile(file, reply.data(), 65, nullptr, &ov));
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 1000), WAIT_TIMEOUT);
  // With nothing to wake it, the wait uses up its full timeout on the virtual clock.
  EXPECT_EQ(sim.now(), 1000 * kMs);

  // Reusing the OVERLAPPED of a pending request is refused.
  tevsim::Report other{};
  EXPECT_FALSE(ReadFile(file, other.data(), 65, nullptr, &ov));
  EXPECT_EQ(sim.misuse().size(), 1u) << Misuse();

  // The refused second read left the first one intact, so there is still a request to cancel.
  ASSERT_TRUE(CancelIoEx(file, &ov));
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
  // Starts at a nonzero value so that the 0 checked below must have been written by the call.
  DWORD read = 99;
  EXPECT_FALSE(GetOverlappedResult(file, &ov, &read, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(reply[0], 0x55) << "a cancelled read filled the buffer";
  // The request ended and its result was taken, so there is nothing left to cancel.
  EXPECT_FALSE(CancelIoEx(file, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(sim.now(), 1000 * kMs);
  // A wait with a finite timeout is not a hang, even when it runs out.
  EXPECT_EQ(sim.hangs(), 0);
}

// When nothing scheduled could end a wait, the simulator counts a hang and returns a failure, so
// the test itself does not block.
TEST_F(DeviceIoTest, WaitsThatWouldNeverReturnAreCountedAsHangs) {
  tevsim::PanelConfig silent;
  silent.answers = false;
  sim.addPanel(silent);

  // A synchronous read from a panel that never answers.
  HANDLE blocking = OpenHid(0, 0);
  tevsim::Report reply{};
  DWORD read = 0;
  EXPECT_FALSE(ReadFile(blocking, reply.data(), 65, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(sim.hangs(), 1);

  // An INFINITE wait on an event nothing will signal.
  HANDLE event = Event();
  // An endless wait reports WAIT_FAILED rather than a timeout.
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_FAILED);
  EXPECT_EQ(sim.hangs(), 2);

  // GetOverlappedResult waiting for a read that never ends; the read stays pending.
  HANDLE file = OpenHid(0);
  OVERLAPPED ov{};
  ov.hEvent = event;
  EXPECT_FALSE(ReadFile(file, reply.data(), 65, nullptr, &ov));
  EXPECT_FALSE(GetOverlappedResult(file, &ov, &read, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  EXPECT_EQ(sim.hangs(), 3);
  // The counted hang did not end the read, so it is cancelled before its OVERLAPPED goes out of
  // scope.
  EXPECT_TRUE(CancelIoEx(file, &ov));
  // Hangs leave the clock where it was.
  EXPECT_EQ(sim.now(), 0u);
}

TEST_F(DeviceIoTest, PanelTakesOnlyWholeReportsAndAnswersOnOpenHandles) {
  tevsim::PanelConfig config;
  tevsim::Report scripted;
  scripted.fill(0x11);
  // Command 0xD0 is answered with this exact report, so the replies can be compared whole.
  config.replies = {{0xD0, scripted}};
  sim.addPanel(config);
  HANDLE first = OpenHid(0, 0);

  tevsim::Report report = Command(0xD0);
  DWORD count = 0;
  // One byte short of the 65-byte report: the write is refused and nothing reaches the panel.
  EXPECT_FALSE(WriteFile(first, report.data(), 64, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(sim.panel(0).received.empty());

  // A second handle opened before the answer gets it too; each reads its own.
  HANDLE second = OpenHid(0, 0);
  ASSERT_TRUE(WriteFile(first, report.data(), 65, &count, nullptr));
  EXPECT_EQ(count, 65u);
  for (HANDLE file : {first, second}) {
    tevsim::Report reply{};
    ASSERT_TRUE(ReadFile(file, reply.data(), 65, &count, nullptr));
    // Reading on the first handle does not use up the second one's copy.
    EXPECT_EQ(reply, scripted);
  }
  // Two handles received the answer, yet the panel saw a single report.
  ASSERT_EQ(sim.panel(0).hidReports().size(), 1u);
  EXPECT_EQ(sim.panel(0).hidReports()[0].bytes,
            std::vector<std::uint8_t>(report.begin(), report.end()));
  EXPECT_TRUE(sim.misuse().empty()) << Misuse();
}

TEST_F(DeviceIoTest, TimeMovesOnlyWithPausesAndWaits) {
  // Transfers now cost virtual time; in the tests above that leave this off, a write completes
  // without moving the clock.
  sim.setLinkModel(true);
  tevsim::PanelConfig config;
  config.replyDelay = 2 * kMs;
  sim.addPanel(config);
  HANDLE file = OpenHid(0);

  Sleep(100);
  EXPECT_EQ(sim.now(), 100 * kMs);
  HANDLE event = Event();
  EXPECT_EQ(WaitForSingleObject(event, 7), WAIT_TIMEOUT);
  // The timed-out wait adds its 7 ms to the 100 slept, and leaves the event unsignalled for reuse
  // below.
  EXPECT_EQ(sim.now(), 107 * kMs);

  // With the link model, a report takes 125 us each way.
  Send(file, 0x82);
  ASSERT_EQ(sim.panel(0).hidReports().size(), 1u);
  EXPECT_EQ(sim.panel(0).hidReports()[0].at, 107 * kMs + 125);
  tevsim::Report reply{};
  OVERLAPPED ov{};
  ov.hEvent = event;
  ReadFile(file, reply.data(), 65, nullptr, &ov);
  DWORD read = 0;
  ASSERT_TRUE(GetOverlappedResult(file, &ov, &read, TRUE));
  // The report arrives at 107.125 ms, the panel takes 2 ms to answer, and the reply travels 125 us
  // back: 109.25 ms in total.
  EXPECT_EQ(sim.now(), 107 * kMs + 125 + 2 * kMs + 125);

  const std::vector<tevsim::TraceEvent> sleeps = sim.traceOf("Sleep");
  // Waits move the clock too, but only the explicit pause is traced as Sleep.
  ASSERT_EQ(sleeps.size(), 1u);
  // The trace holds the time the call began, not the 100 ms at which it returned.
  EXPECT_EQ(sleeps[0].at, 0u);
  EXPECT_EQ(sleeps[0].arguments, "100");
}

}  // namespace
}  // namespace simtest
