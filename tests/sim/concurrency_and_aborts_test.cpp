// Aborted requests that end only when their caller waits for them, events
// closed while a request still signals them, and threads calling at once.
#include <thread>

#include "sim_test.h"

namespace simtest {
namespace {

using AbortsTest = SimTest;
using tevsim::Fault;
using tevsim::FaultKind;

// A successful cancel is only a request here: the OVERLAPPED, its event and the buffer remain in
// use until GetOverlappedResult is called with TRUE.
TEST_F(AbortsTest, AbortedRequestEndsOnlyWhenItsResultIsWaitedFor) {
  sim.addPanel();
  sim.setAbortsEndAtNextWait(true);
  sim.addFault(Fault{"WriteFile", 1, FaultKind::NeverEnds, 0, {}});
  HANDLE file = OpenHid(0);
  tevsim::Report report = Command(0xD0);
  OVERLAPPED ov{};
  ov.hEvent = Event();
  EXPECT_FALSE(WriteFile(file, report.data(), 65, nullptr, &ov));
  EXPECT_TRUE(CancelIoEx(file, &ov));

  // Cancelled, yet not ended: its event stays unsignalled, a result without
  // waiting is not there yet.
  EXPECT_EQ(sim.requestsUnderWay(), 1);
  // Even waiting on the event does not end the request; only waiting for its result does.
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 10), WAIT_TIMEOUT);
  DWORD written = 0;
  EXPECT_FALSE(GetOverlappedResult(file, &ov, &written, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));

  // This call ends the write and reports the abort. It returns although the fault never completes
  // the write, and is not counted as a hang.
  EXPECT_FALSE(GetOverlappedResult(file, &ov, &written, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(sim.requestsUnderWay(), 0);
  EXPECT_TRUE(CloseHandle(ov.hEvent));
  EXPECT_TRUE(sim.misuse().empty()) << Misuse();
  EXPECT_EQ(sim.hangs(), 0);
}

// Same abort mode as above, but the event is closed without collecting the result first.
TEST_F(AbortsTest, ClosingTheEventOfAnAbortedRequestNotWaitedForIsMisuse) {
  sim.addPanel();
  sim.setAbortsEndAtNextWait(true);
  sim.addFault(Fault{"WinUsb_WritePipe", 1, FaultKind::NeverEnds, 0, {}});
  HANDLE file = OpenWinUsb(0);
  WINUSB_INTERFACE_HANDLE winusb = nullptr;
  ASSERT_TRUE(WinUsb_Initialize(file, &winusb));
  std::uint8_t frame[64] = {};
  OVERLAPPED ov{};
  ov.hEvent = Event();
  EXPECT_FALSE(WinUsb_WritePipe(winusb, 0x01, frame, sizeof frame, nullptr, &ov));
  EXPECT_TRUE(WinUsb_AbortPipe(winusb, 0x01));

  // The close itself succeeds; the simulator records the mistake in misuse() instead of failing
  // the call.
  EXPECT_TRUE(CloseHandle(ov.hEvent));
  ASSERT_EQ(sim.misuse().size(), 1u);
  EXPECT_NE(sim.misuse()[0].find("closed while a bulk transfer that signals it is under way"),
            std::string::npos)
      << sim.misuse()[0];
}

// Without setAbortsEndAtNextWait, the cancel itself ends the write and signals the event, so a
// wait of 0 already succeeds.
TEST_F(AbortsTest, ByDefaultAnAbortEndsTheRequestAtOnce) {
  sim.addPanel();
  sim.addFault(Fault{"WriteFile", 1, FaultKind::NeverEnds, 0, {}});
  HANDLE file = OpenHid(0);
  tevsim::Report report = Command(0xD0);
  OVERLAPPED ov{};
  ov.hEvent = Event();
  EXPECT_FALSE(WriteFile(file, report.data(), 65, nullptr, &ov));
  EXPECT_TRUE(CancelIoEx(file, &ov));
  EXPECT_EQ(sim.requestsUnderWay(), 0);
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
}

using ThreadsTest = SimTest;

// Checks both directions: the new thread starts at ERROR_SUCCESS despite the value set here, and
// its own error does not leak back.
TEST_F(ThreadsTest, EachThreadHasItsOwnLastError) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seenThere = 0;
  std::thread other([&] {
    seenThere = GetLastError();
    SetLastError(ERROR_GEN_FAILURE);
  });
  // Joining first makes seenThere readable without a race.
  other.join();
  EXPECT_EQ(seenThere, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Each thread keeps to its own panel, so the threads contend only for the simulator's shared state
// and the counts are exact.
TEST_F(ThreadsTest, CallsFromSeveralThreadsAtOnceKeepTheWorldWhole) {
  for (int i = 0; i < 4; ++i) sim.addPanel();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int round = 0; round < 50; ++round) {
        HANDLE file = OpenHid(t);
        tevsim::Report report = Command(0x7F);
        OVERLAPPED ov{};
        ov.hEvent = Event();
        DWORD written = 0;
        if (!WriteFile(file, report.data(), 65, nullptr, &ov) &&
            GetLastError() == ERROR_IO_PENDING) {
          // An overlapped write normally returns FALSE with ERROR_IO_PENDING. Its result is
          // collected before the event is closed, since closing earlier could count as misuse.
          GetOverlappedResult(file, &ov, &written, TRUE);
        }
        CloseHandle(ov.hEvent);
        CloseHandle(file);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // A lost or doubled report would move a panel away from its 50 rounds.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(sim.panel(p).received.size(), 50u) << p;
  EXPECT_TRUE(sim.openHandles().empty());
  EXPECT_TRUE(sim.misuse().empty()) << Misuse();
}

}  // namespace
}  // namespace simtest
