// Overlapped reads and writes on a node, waits on their events, and their
// cancellation, as the library's HID channel uses them. A FIFO stands in for
// the hidraw node: the test's own end of it plays the device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

using tevlinuxtest::ScratchDirectory;
using Report = std::array<std::uint8_t, 65>;

// The first, second and last bytes are set and the rest are zero, so a report that loses its tail
// or shifts by a byte no longer compares equal. MakeReport(0xD0), for example, is EC D0, then 62
// zeros, then 5A.
Report MakeReport(std::uint8_t command) {
  Report report = {};
  report[0] = 0xEC;
  report[1] = command;
  report[64] = 0x5A;
  return report;
}

// Each test gets a FIFO of its own with two ends: device_, a plain descriptor, and file_, opened
// through the calls under test. A FIFO holds one queue for both directions, so either end can read
// what either end wrote. The tests therefore send one way at a time and never expect a report and
// its answer to pass each other.
class HidIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = scratch_.path() + "/hidraw0";
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    // Linux opens a FIFO for reading and writing without waiting for a peer, and the descriptor
    // counts as a writer, so the FIFO cannot hang up while device_ is open. O_NONBLOCK makes a
    // read of an empty FIFO fail at once instead of hanging the test.
    device_ = open(path_.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(device_, 0);
    file_ = Open(path_);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
    // Manual reset, not signalled at first: a wait that succeeds leaves the signal in place, so
    // waiting does not change what a later check of the event sees.
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event_, nullptr);
    overlapped_.hEvent = event_;
  }

  // GoogleTest runs this even after a fatal failure in SetUp, so file_ and device_ are closed only
  // if they were opened. A test that closes one of them itself must put the sentinel value back,
  // or it would be closed twice.
  void TearDown() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    CloseHandle(event_);
    if (device_ >= 0) close(device_);
  }

  // Widens the path one char at a time, which holds for ASCII paths. OPEN_EXISTING makes a missing
  // node an error instead of creating a file, and FILE_FLAG_OVERLAPPED lets a read return while
  // still pending.
  static HANDLE Open(const std::string& path) {
    const std::wstring wide(path.begin(), path.end());
    return CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
  }

  // A write of 65 bytes is below PIPE_BUF, so it enters the FIFO whole or not at all. A failed
  // ASSERT here leaves only this helper; the calling test goes on.
  void DeviceSends(const Report& report) {
    ASSERT_EQ(write(device_, report.data(), report.size()), static_cast<ssize_t>(report.size()));
  }

  ScratchDirectory scratch_;
  std::string path_;
  int device_ = -1;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
  // A pending request is known by the address of its OVERLAPPED and writes to its buffer later, so
  // both are fields: they outlive the test body and are still there when TearDown closes file_.
  OVERLAPPED overlapped_ = {};
  Report buffer_ = {};
  DWORD transferred_ = 0;
};

TEST_F(HidIoTest, AReadWithNoReportTimesOutAndEndsOnlyOnceCancelled) {
  // The byte count pointer is null because a pending read has no count yet; the length comes from
  // GetOverlappedResult.
  ASSERT_FALSE(ReadFile(file_, buffer_.data(), 65, nullptr, &overlapped_));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  // Running out of time ends the wait, not the request: the read is still incomplete afterwards
  // and has to be cancelled.
  EXPECT_EQ(WaitForSingleObject(event_, 30), WAIT_TIMEOUT);
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped_, &transferred_, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));

  EXPECT_TRUE(CancelIoEx(file_, &overlapped_));
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
  // TRUE asks to wait for the end of the request, but the cancellation has already ended it, so
  // this returns at once with the aborted result.
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped_, &transferred_, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(transferred_, 0u);
  // Nothing is left to cancel, and a report that comes now is not taken by
  // the cancelled read.
  EXPECT_FALSE(CancelIoEx(file_, &overlapped_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  DeviceSends(MakeReport(0xD0));
  EXPECT_EQ(buffer_, Report{});
}

TEST_F(HidIoTest, AReadTakesTheReportThatArrivesWhileItWaits) {
  ASSERT_FALSE(ReadFile(file_, buffer_.data(), 65, nullptr, &overlapped_));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  // The report is in the FIFO before the wait begins, so the 1000 ms are only an upper bound for a
  // failing run.
  DeviceSends(MakeReport(0xD0));
  EXPECT_EQ(WaitForSingleObject(event_, 1000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(file_, &overlapped_, &transferred_, FALSE));
  EXPECT_EQ(transferred_, 65u);
  EXPECT_EQ(buffer_, MakeReport(0xD0));
}

TEST_F(HidIoTest, AWaitOfNoTimeStillTakesAReportThatHasArrived) {
  // A host polls with waits of 0 ms: each must look at the node once.
  ASSERT_FALSE(ReadFile(file_, buffer_.data(), 65, nullptr, &overlapped_));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  // Timing out leaves the same read pending, so the next wait can finish it without another
  // ReadFile.
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_TIMEOUT);
  DeviceSends(MakeReport(0xD0));
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(file_, &overlapped_, &transferred_, FALSE));
  EXPECT_EQ(buffer_, MakeReport(0xD0));
}

// No wait is made on the event here: asking for the result must itself notice the report, first
// answering incomplete and then, once the 65 bytes are there, success.
TEST_F(HidIoTest, AResultAskedForWithoutWaitingStillTakesAReportThatHasArrived) {
  ASSERT_FALSE(ReadFile(file_, buffer_.data(), 65, nullptr, &overlapped_));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped_, &transferred_, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  DeviceSends(MakeReport(0x82));
  EXPECT_TRUE(GetOverlappedResult(file_, &overlapped_, &transferred_, FALSE));
  EXPECT_EQ(transferred_, 65u);
  EXPECT_EQ(buffer_, MakeReport(0x82));
}

TEST_F(HidIoTest, CancellingOneRequestLeavesTheOthersOfItsFile) {
  // The second read has its own event and buffer, so the end of one request cannot be mistaken for
  // the end of the other.
  OVERLAPPED other = {};
  other.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report otherBuffer = {};
  ASSERT_FALSE(ReadFile(file_, buffer_.data(), 65, nullptr, &overlapped_));
  ASSERT_FALSE(ReadFile(file_, otherBuffer.data(), 65, nullptr, &other));
  ASSERT_TRUE(CancelIoEx(file_, &overlapped_));
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped_, &transferred_, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(WaitForSingleObject(other.hEvent, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(GetOverlappedResult(file_, &other, &transferred_, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  // A null OVERLAPPED cancels whatever is still pending on the file, which by now is only the
  // second read.
  ASSERT_TRUE(CancelIoEx(file_, nullptr));
  EXPECT_FALSE(GetOverlappedResult(file_, &other, &transferred_, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  CloseHandle(other.hEvent);
}

// Even when ReadFile succeeds at once, the event is signalled and the result can be fetched, so a
// caller can treat both outcomes the same way.
TEST_F(HidIoTest, AReadOfAReportAlreadyQueuedEndsInTheCall) {
  DeviceSends(MakeReport(0x82));
  ASSERT_TRUE(ReadFile(file_, buffer_.data(), 65, nullptr, &overlapped_));
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(file_, &overlapped_, &transferred_, FALSE));
  EXPECT_EQ(transferred_, 65u);
  EXPECT_EQ(buffer_, MakeReport(0x82));
}

TEST_F(HidIoTest, AWriteHandsTheWholeReportToTheNodeAndSignalsItsEvent) {
  const Report report = MakeReport(0x7F);
  ASSERT_TRUE(WriteFile(file_, report.data(), 65, nullptr, &overlapped_));
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(file_, &overlapped_, &transferred_, FALSE));
  EXPECT_EQ(transferred_, 65u);
  // One byte more room than a report: exactly one report went out.
  std::array<std::uint8_t, 66> received = {};
  ASSERT_EQ(read(device_, received.data(), received.size()), 65);
  EXPECT_TRUE(std::equal(report.begin(), report.end(), received.begin()));
}

TEST_F(HidIoTest, AnAutoResetEventIsTakenByTheFirstWaitAndAManualResetOneStays) {
  for (const BOOL manualReset : {FALSE, TRUE}) {
    SCOPED_TRACE(manualReset ? "manual reset" : "auto reset");
    const HANDLE event = CreateEventW(nullptr, manualReset, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event;
    const Report report = MakeReport(0x7F);
    ASSERT_TRUE(WriteFile(file_, report.data(), 65, nullptr, &overlapped));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // The first wait uses up an auto-reset signal, so the second times out; a manual-reset event
    // satisfies both.
    EXPECT_EQ(WaitForSingleObject(event, 0), manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    CloseHandle(event);
    Report received = {};
    // Empties the FIFO, so that the second pass reads its own report and not the one left by the
    // first.
    ASSERT_EQ(read(device_, received.data(), received.size()), 65);
  }
}

TEST_F(HidIoTest, StartingARequestResetsItsEvent) {
  overlapped_.Internal = 0;
  DeviceSends(MakeReport(0x82));
  ASSERT_TRUE(ReadFile(file_, buffer_.data(), 65, nullptr, &overlapped_));
  ASSERT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);  // manual reset: stays signalled
  // The first read took the only report, so this one stays pending. Had it left the event
  // signalled, a waiter would take the old signal for the end of the new read.
  ASSERT_FALSE(ReadFile(file_, buffer_.data(), 65, nullptr, &overlapped_));
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CancelIoEx(file_, nullptr));
}

TEST_F(HidIoTest, ClosingTheFileEndsItsPendingRead) {
  ASSERT_FALSE(ReadFile(file_, buffer_.data(), 65, nullptr, &overlapped_));
  EXPECT_TRUE(CloseHandle(file_));
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
  // The handle is refused before the request is looked at, even though the read has ended; how it
  // ended is left in the OVERLAPPED itself, in Internal.
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped_, &transferred_, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(overlapped_.Internal, static_cast<ULONG_PTR>(ERROR_OPERATION_ABORTED));
  file_ = INVALID_HANDLE_VALUE;
}

TEST_F(HidIoTest, AReadEndsWithTheDeviceGoneWhenTheNodeHangsUp) {
  // hidraw reports a node whose device has gone as hung up, with nothing to
  // read. So does a FIFO whose last writer has closed it: the library's file
  // that writes goes first, then the device side.
  ASSERT_TRUE(CloseHandle(file_));
  const std::wstring wide(path_.begin(), path_.end());
  // Opened for reading only: with write access file_ would itself count as a writer, and closing
  // device_ would not hang the FIFO up.
  file_ = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(file_, INVALID_HANDLE_VALUE);
  // device_ is still open as a writer, so the read waits instead of meeting the hang-up straight
  // away.
  ASSERT_FALSE(ReadFile(file_, buffer_.data(), 65, nullptr, &overlapped_));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  close(device_);
  device_ = -1;
  ASSERT_EQ(WaitForSingleObject(event_, 1000), WAIT_OBJECT_0);
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped_, &transferred_, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_EQ(transferred_, 0u);
}

TEST_F(HidIoTest, HandlesThatAreClosedOrOfAnotherKindAreRefused) {
  ASSERT_TRUE(CloseHandle(file_));
  // Keeps the old value to try again, while file_ is reset so that TearDown leaves it alone.
  const HANDLE closed = file_;
  file_ = INVALID_HANDLE_VALUE;
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  const Report report = MakeReport(0x7F);
  EXPECT_FALSE(WriteFile(closed, report.data(), 65, nullptr, &overlapped_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
  // An event is a live handle, but not one that can be read. Since both requests were refused,
  // nothing is pending that could signal event_, which the endless wait below relies on.
  EXPECT_FALSE(ReadFile(event_, buffer_.data(), 65, nullptr, &overlapped_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(CloseHandle(nullptr));
  // An endless wait on an event that nothing can signal fails instead of
  // hanging.
  EXPECT_EQ(WaitForSingleObject(event_, INFINITE), WAIT_FAILED);
}

TEST_F(HidIoTest, NodesThatAreNotThereOrNotHidrawFailAsOnWindows) {
  EXPECT_EQ(Open(scratch_.path() + "/hidraw9"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HIDD_ATTRIBUTES attributes;
  // The caller fills in Size before the call, as the HID API asks, so a refusal here comes from
  // the handle.
  attributes.Size = sizeof attributes;
  EXPECT_FALSE(HidD_GetAttributes(file_, &attributes));  // a FIFO has no HID IDs
  EXPECT_FALSE(HidD_GetAttributes(event_, &attributes));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
