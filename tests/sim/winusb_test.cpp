// WinUSB interface handles, the pipe query and bulk transfers.
#include <numeric>

#include "sim_test.h"

namespace simtest {
namespace {

// Runs WinUSB calls against the simulated platform and checks them from both sides: the return
// value and last error the caller gets, and what the simulation recorded in its misuse log, trace,
// clock and the panel's received transfers. The fixture starts each test with an empty world, so a
// panel has to be added before its path can be opened. From there an overlapped file gives an
// interface handle, pipe calls go through that handle, and completion arrives through the event in
// the OVERLAPPED.
class WinUsbTest : public SimTest {
 protected:
  // Uses EXPECT because ASSERT macros cannot return from a function with a result; on failure the
  // test goes on with a null handle.
  WINUSB_INTERFACE_HANDLE Initialised(HANDLE file) {
    WINUSB_INTERFACE_HANDLE handle = nullptr;
    EXPECT_TRUE(WinUsb_Initialize(file, &handle));
    return handle;
  }
};

// Bytes count up from 7 and wrap: index 248 holds 255, index 249 holds 0. A transfer that lost or
// shifted a few bytes would therefore not compare equal.
std::vector<std::uint8_t> Frame(std::size_t length) {
  std::vector<std::uint8_t> frame(length);
  std::iota(frame.begin(), frame.end(), std::uint8_t{7});
  return frame;
}

TEST_F(WinUsbTest, InitialiseNeedsAnOverlappedWinUsbFile) {
  sim.addPanel();
  HANDLE plain = Open(sim.panel(0).config.winusbPath, FILE_ATTRIBUTE_NORMAL);
  HANDLE hid = OpenHid(0);
  WINUSB_INTERFACE_HANDLE handle = nullptr;

  EXPECT_FALSE(WinUsb_Initialize(plain, &handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WinUsb_Initialize(hid, &handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(sim.misuse().size(), 2u) << Misuse();
  EXPECT_EQ(handle, nullptr);

  WINUSB_INTERFACE_HANDLE good = Initialised(OpenWinUsb(0));
  EXPECT_TRUE(IsValidHandle(good));
  EXPECT_TRUE(WinUsb_Free(good));
  // The second free of one handle is refused and logged, which brings the two misuses above to
  // three.
  EXPECT_FALSE(WinUsb_Free(good));
  EXPECT_EQ(sim.misuse().size(), 3u) << Misuse();
}

TEST_F(WinUsbTest, QueryPipeDescribesTheOnePipe) {
  tevsim::PanelConfig config;
  // The top bit of an endpoint address marks the IN direction, so this is endpoint 1 towards the
  // host.
  config.pipeId = 0x81;
  sim.addPanel(config);
  WINUSB_INTERFACE_HANDLE handle = Initialised(OpenWinUsb(0));

  WINUSB_PIPE_INFORMATION pipe{};
  ASSERT_TRUE(WinUsb_QueryPipe(handle, 0, 0, &pipe));
  EXPECT_EQ(pipe.PipeType, UsbdPipeTypeBulk);
  EXPECT_EQ(pipe.PipeId, 0x81);
  EXPECT_EQ(pipe.MaximumPacketSize, 512);
  // Pipe index 1 is past the only pipe, and below, alternate setting 1 does not exist; both end
  // the enumeration with the same error.
  EXPECT_FALSE(WinUsb_QueryPipe(handle, 0, 1, &pipe));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_FALSE(WinUsb_QueryPipe(handle, 1, 0, &pipe));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));

  // An IN pipe takes no write, not even under its own id.
  std::vector<std::uint8_t> frame = Frame(16);
  ULONG sent = 0;
  EXPECT_FALSE(WinUsb_WritePipe(handle, 0x81, frame.data(), 16, &sent, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(sim.panel(0).received.empty());
}

TEST_F(WinUsbTest, OverlappedTransferCompletesAtTheWaitWithItsLinkTime) {
  sim.setLinkModel(true);
  sim.addPanel();
  HANDLE file = OpenWinUsb(0);
  WINUSB_INTERFACE_HANDLE handle = Initialised(file);
  std::vector<std::uint8_t> frame = Frame(320 * 240 * 3);

  EXPECT_FALSE(WinUsb_WritePipe(handle, 0x02, frame.data(), 64, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "not the pipe's id";

  OVERLAPPED ov{};
  ov.hEvent = Event();
  // FALSE with ERROR_IO_PENDING means the transfer has started, so `frame` and `ov` must stay
  // alive until it completes.
  EXPECT_FALSE(
      WinUsb_WritePipe(handle, 0x01, frame.data(), static_cast<ULONG>(frame.size()), nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_TRUE(sim.panel(0).received.empty());

  // The wait moves the simulated clock on to the transfer's completion, and only then does the
  // panel hold the bytes.
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, INFINITE), WAIT_OBJECT_0);
  // 230,400 bytes at 40 MB/s, plus one microframe.
  EXPECT_EQ(sim.now(), 5760u + 125u);
  const std::vector<tevsim::Received> bulk = sim.panel(0).bulkTransfers();
  ASSERT_EQ(bulk.size(), 1u);
  EXPECT_EQ(bulk[0].at, sim.now());
  EXPECT_EQ(bulk[0].pipeId, 0x01);
  EXPECT_EQ(bulk[0].bytes, frame);
  // The trace keeps the head of the frame, and its length.
  const tevsim::TraceEvent written = sim.traceOf("WinUsb_WritePipe").back();
  EXPECT_EQ(written.data,
            std::vector<std::uint8_t>(frame.begin(), frame.begin() + tevsim::kTracedBulkBytes));
  EXPECT_EQ(written.dataLength, frame.size());

  // The library asks the file for the result of a transfer on its interface handle.
  DWORD transferred = 0;
  ASSERT_TRUE(GetOverlappedResult(file, &ov, &transferred, FALSE));
  EXPECT_EQ(transferred, frame.size());
  EXPECT_TRUE(sim.misuse().empty()) << Misuse();
}

TEST_F(WinUsbTest, AbortAndFreeEndTransfersBeforeTheyReachThePanel) {
  sim.setLinkModel(true);  // a transfer takes time, so that it can be caught under way
  sim.addPanel();
  HANDLE file = OpenWinUsb(0);
  WINUSB_INTERFACE_HANDLE handle = Initialised(file);
  std::vector<std::uint8_t> frame = Frame(64);
  OVERLAPPED ov{};
  ov.hEvent = Event();

  EXPECT_FALSE(WinUsb_WritePipe(handle, 0x01, frame.data(), 64, nullptr, &ov));
  ASSERT_TRUE(WinUsb_AbortPipe(handle, 0x01));
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
  // Starts at 1 so that the 0 checked below must have been written by the call.
  DWORD transferred = 1;
  EXPECT_FALSE(WinUsb_GetOverlappedResult(handle, &ov, &transferred, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(transferred, 0u);

  // Starting the next transfer resets the event, as on Windows.
  EXPECT_FALSE(WinUsb_WritePipe(handle, 0x01, frame.data(), 64, nullptr, &ov));
  // The event is manual-reset and was left signalled by the abort, so a timeout here shows that
  // the new write reset it.
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(WinUsb_Free(handle));
  // The interface handle is gone by now, so the outcome is read from the OVERLAPPED itself.
  EXPECT_EQ(ov.Internal, static_cast<ULONG_PTR>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 10), WAIT_OBJECT_0);
  EXPECT_TRUE(sim.panel(0).received.empty());
  EXPECT_TRUE(sim.misuse().empty()) << Misuse();
}

}  // namespace
}  // namespace simtest
