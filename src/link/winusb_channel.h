// The panel's WinUSB interface, whose bulk OUT pipe takes the frame bytes.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "state/module_state.h"

// How long one frame transfer may take before it is aborted; a 320 x 240
// RGB888 frame needs about 6 ms on a high-speed link.
constexpr DWORD kBulkTransferTimeoutMs = 5000;

// Finds the index's interface in deviceInfo[index] and opens its file; sets
// winusbOpened[index] on success and reports its failures. The interface is
// the one below the same USB device as the panel's HID interface; where the
// device tree cannot tell, the one at member index `index`.
void OpenWinUsbDevice(std::int32_t index);

// When the index's file is open: initialises winusbHandle[index] and records
// the id of pipe 0. False when the file's device is gone.
bool InitWinUsbPipes(std::int32_t index);

enum class ChannelOpen { Ready, NoSet, DeviceGone };

// What an update or a stream does before a frame: makes the index's set of
// WinUSB interfaces and opens the interface file unless it is open already,
// then initialises the interface handle. NoSet (with the message) when there
// is no set to find the interface in; DeviceGone when the open file's device
// has gone. Ready otherwise, also when the interface did not open: the write
// then reports that itself.
ChannelOpen OpenWinUsbChannel(std::int32_t index);

// The index's interface file is open, its interface handle initialised and
// an OUT pipe found: a frame can be written.
bool WinUsbReadyForFrames(std::int32_t index);

enum class TransferResult { Completed, Failed, TimedOut, DeviceGone };

// One overlapped bulk write of the whole frame to the index's OUT pipe,
// waited for with a limit. A transfer that is aborted has ended before this
// returns, so `data` may then be released. The transfer signals `event`, a
// manual-reset event of the caller's, or one of its own when that is null.
TransferResult WriteFrameBulk(std::int32_t index, const std::uint8_t* data, std::int32_t length,
                              HANDLE event = nullptr);

// A frame transfer between StartFrameBulk and FinishFrameBulk, so that
// several panels' transfers can be under way at once. The caller keeps it in
// place until FinishFrameBulk has returned.
struct FrameBulkWrite {
  OVERLAPPED overlapped;
  WINUSB_INTERFACE_HANDLE handle;
  UCHAR pipeId;
  HANDLE ownEvent;     // made for this transfer when the caller gave none
  bool underWay;       // started: FinishFrameBulk waits for it
  DWORD startError;    // why it did not start, when it did not
  TransferResult end;  // what FinishFrameBulk returns for one that did not start
};

// Starts the overlapped bulk write of the whole frame to the index's OUT
// pipe; `data` must stay valid until FinishFrameBulk returns. `event` as for
// WriteFrameBulk. A write that cannot start is reported here.
void StartFrameBulk(std::int32_t index, const std::uint8_t* data, std::int32_t length, HANDLE event,
                    FrameBulkWrite* write);

// Waits for the transfer that StartFrameBulk started, with the limit (one
// that does not end in time is aborted and has ended on return), and
// releases what the start made.
TransferResult FinishFrameBulk(std::int32_t index, FrameBulkWrite* write);

// Closes the index's interface file and destroys its set, so that the next
// update finds and opens the interface afresh.
void CloseWinUsbDevice(std::int32_t index);

// Releases winusbHandle[index], if there is one.
void FreeWinUsbHandle(std::int32_t index);

// Unload: closes the interface files, destroys the device-information sets
// and frees the detail buffer, so that a host that unloads the library leaves
// no handle on a panel behind.
void ReleaseWinUsbState();
