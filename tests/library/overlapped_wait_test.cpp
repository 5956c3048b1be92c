// The library's one overlapped wait, on a HID report and on a bulk transfer:
// how each request ends, and the calls that end it.
#include <functional>
#include <string>

#include "support/world_test.h"

namespace tevtest {
namespace {

using Strings = std::vector<std::string>;

// Runs awaitRequest on one overlapped write per case and checks how it ends, which error it hands
// back, how much simulated time passes and which system calls it makes. Each WaitCase picks the
// channel and a fault; the test opens the panel, applies the fault, starts the write itself and
// only then measures the wait. The request must be over when awaitRequest returns, because the
// OVERLAPPED and the buffer are locals of the test and the event is closed right after.
struct WaitCase {
  const char* name;
  bool bulk;                                    // a bulk transfer, else a HID output report
  std::function<void(tevsim::World&)> arrange;  // faults and moments, set before the start
  Strings calls;                                // after the start call, in order
  RequestEnd end;
  DWORD error;
  tevsim::Micros waited;
};

class OverlappedWaitTest : public WorldTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(OverlappedWaitTest, EndsTheRequestWithTheseCalls) {
  const WaitCase& c = GetParam();
  const int panel = sim.addPanel();
  // An aborted request stays under way until something waits for it, so the timeout cases reach
  // requestsUnderWay() == 0 only if awaitRequest still collects the result after cancelling.
  sim.setAbortsEndAtNextWait(true);
  const std::wstring path =
      c.bulk ? sim.panel(panel).config.winusbPath : sim.panel(panel).config.hidPath;
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_TRUE(IsValidHandle(file));
  WINUSB_INTERFACE_HANDLE winusb = nullptr;
  if (c.bulk) {
    ASSERT_TRUE(WinUsb_Initialize(file, &winusb));
  }
  // Manual-reset, so the event stays signalled after WaitForSingleObject has seen it and
  // GetOverlappedResult can still rely on it.
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped = {};
  overlapped.hEvent = event;
  std::uint8_t bytes[65] = {0xEC, 0x7F};
  c.arrange(sim);

  const BOOL started =
      c.bulk ? WinUsb_WritePipe(winusb, 0x01, bytes, sizeof bytes, nullptr, &overlapped)
             : WriteFile(file, bytes, sizeof bytes, nullptr, &overlapped);
  // Taken after the start call, so the write itself is not in the compared list and the first
  // GetLastError there is awaitRequest's own.
  const std::size_t mark = sim.trace().size();
  const tevsim::Micros begin = sim.now();
  // No case expects this value, so an error left unset fails even where ERROR_SUCCESS is expected.
  DWORD error = 12345;
  // winusb is null for a report. The timeout cases show the difference: a report is ended with
  // CancelIoEx, a transfer with WinUsb_AbortPipe.
  const RequestEnd end =
      in().awaitRequest(started, file, &overlapped, 1000, RequestCancel{winusb, 0x01}, &error);

  EXPECT_EQ(end, c.end);
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(sim.now() - begin, c.waited);
  const std::vector<tevsim::TraceEvent> after(sim.trace().begin() + mark, sim.trace().end());
  EXPECT_EQ(Operations(after), c.calls);
  // Whatever the end, the request is over: its OVERLAPPED and event may go.
  EXPECT_EQ(sim.requestsUnderWay(), 0);
  CloseHandle(event);
  if (winusb != nullptr) WinUsb_Free(winusb);
  CloseHandle(file);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
}

void Nothing(tevsim::World&) {}

INSTANTIATE_TEST_SUITE_P(
    Ends, OverlappedWaitTest,
    ::testing::Values(
        WaitCase{"ReportCompleted", false, Nothing,
                 Strings{"GetLastError", "WaitForSingleObject", "GetOverlappedResult"},
                 RequestEnd::Completed, ERROR_SUCCESS, 0},
        WaitCase{
            "ReportTimedOut", false,
            [](tevsim::World& sim) {
              sim.addFault({"WriteFile", 1, tevsim::FaultKind::NeverEnds, 0, {}});
            },
            Strings{"GetLastError", "WaitForSingleObject", "CancelIoEx", "GetOverlappedResult"},
            RequestEnd::TimedOut, ERROR_SEM_TIMEOUT, 1000 * kMs},
        WaitCase{
            "ReportMeetsTheDeviceGone", false,
            [](tevsim::World& sim) {
              sim.addFault({"WriteFile", 1, tevsim::FaultKind::NeverEnds, 0, {}});
              // The unplug comes at the wait, after a good start, so the failure shows only in
              // GetOverlappedResult and the second GetLastError fetches its reason.
              sim.at("WaitForSingleObject", 1, [&sim] { sim.unplug(0); });
            },
            Strings{"GetLastError", "WaitForSingleObject", "GetOverlappedResult", "GetLastError"},
            RequestEnd::Failed, ERROR_DEVICE_NOT_CONNECTED, 0},
        WaitCase{"ReportFailsAtItsStart", false,
                 [](tevsim::World& sim) {
                   // A start that fails outright leaves nothing pending, so there is neither a
                   // wait nor a cancel.
                   sim.addFault({"WriteFile", 1, tevsim::FaultKind::Error, ERROR_GEN_FAILURE, {}});
                 },
                 Strings{"GetLastError"}, RequestEnd::Failed, ERROR_GEN_FAILURE, 0},
        WaitCase{"TransferCompleted", true, Nothing,
                 Strings{"GetLastError", "WaitForSingleObject", "GetOverlappedResult"},
                 RequestEnd::Completed, ERROR_SUCCESS, 0},
        WaitCase{"TransferTimedOut", true,
                 [](tevsim::World& sim) {
                   sim.addFault({"WinUsb_WritePipe", 1, tevsim::FaultKind::NeverEnds, 0, {}});
                 },
                 Strings{"GetLastError", "WaitForSingleObject", "WinUsb_AbortPipe",
                         "GetOverlappedResult"},
                 RequestEnd::TimedOut, ERROR_SEM_TIMEOUT, 1000 * kMs},
        WaitCase{"TransferFailsAtItsStart", true,
                 [](tevsim::World& sim) {
                   sim.addFault(
                       {"WinUsb_WritePipe", 1, tevsim::FaultKind::Error, ERROR_GEN_FAILURE, {}});
                 },
                 Strings{"GetLastError"}, RequestEnd::Failed, ERROR_GEN_FAILURE, 0}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tevtest
