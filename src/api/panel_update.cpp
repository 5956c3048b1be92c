#include <cstdlib>
#include <cstring>

#include "discovery/device_records.h"
#include "discovery/hid_enumeration.h"
#include "link/hid_reports.h"
#include "link/panel_binding.h"
#include "link/panel_streams.h"
#include "link/winusb_channel.h"
#include "state/library_lock.h"
#include "state/module_state.h"
#include "tevlcd.h"

namespace {

bool CheckIndex(std::int32_t index) {
  if (IsIndexOfPresentDevice(index)) return true;
  DebugMessage("[DADOZI][dll] Index Failed\n");
  return false;
}

// How an attempt to deliver a frame ended.
enum class Attempt { Over, KeptInterfaceStale };

// One attempt at delivering the frame to the panel at `index`. A WinUSB
// interface file kept from an earlier call that turns out to belong to a
// device that is gone says KeptInterfaceStale: the index's state is dropped,
// and the panel found there now may be another one plugged in under the same
// path.
Attempt SendFrame(std::int32_t index, const std::uint8_t* frame, std::int32_t length,
                  DeviceRecord* record) {
  const bool kept = winusbOpened[index];
  if (record != nullptr && !OpenHidChannel(index, record)) {
    ForgetPanelAt(index);
    return Attempt::Over;
  }
  switch (OpenWinUsbChannel(index)) {
    case ChannelOpen::NoSet:
      return Attempt::Over;
    case ChannelOpen::DeviceGone:
      ForgetPanelAt(index);
      return kept ? Attempt::KeptInterfaceStale : Attempt::Over;
    case ChannelOpen::Ready:
      break;
  }
  const TransferResult result = WriteFrameBulk(index, frame, length);
  FreeWinUsbHandle(index);
  if (result == TransferResult::DeviceGone) {
    ForgetPanelAt(index);
    return kept ? Attempt::KeptInterfaceStale : Attempt::Over;
  }
  // The 0x7F report follows a frame that went out; after a failed transfer
  // there is nothing for the panel to take up.
  if (result == TransferResult::Completed && record != nullptr &&
      !SendReport7F(record->hidHandle)) {
    ForgetPanelAt(index);
  }
  return Attempt::Over;
}

void UpdateOnePanel(std::int32_t index, const std::uint8_t* buffer, std::int32_t length) {
  const std::size_t size = static_cast<std::size_t>(length);
  auto* frameCopy = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (frameCopy == nullptr) return;
  if (length > 0) std::memcpy(frameCopy, buffer, size);

  CountPanels();
  ForgetVanishedPanels();
  bool inRange = CheckIndex(index);
  if (inRange && !winusbOpened[0]) {
    RefreshSlots();
    ForgetVanishedPanels();
    inRange = CheckIndex(index);
  }
  DeviceRecord* record = nullptr;
  if (inRange) {
    // Without a record there is no HID path: the frame still goes out over
    // WinUSB, with no HID traffic.
    record = TakeUpPanelAt(index);
    if (SendFrame(index, frameCopy, length, record) == Attempt::KeptInterfaceStale) {
      // The enumeration of this call found a panel at the index, yet what
      // the index kept belongs to a device that is gone: the panel was
      // unplugged and plugged back under the same path. It is a new device,
      // so it gets the frame from its start-up sequence on, once.
      if (record != nullptr) CloseHidHandleOf(record);
      BindPanelAt(index);
      SendFrame(index, frameCopy, length, record);
    }
  }
  if (record != nullptr) CloseHidHandleOf(record);
  std::free(frameCopy);
}

// Set while a refused update writes its message, on the thread that holds
// the library lock: only that thread touches it.
bool reportingRefusal = false;

// An update made from inside another call says that it sent nothing, once:
// the message reaches the hook that called in, and an update the hook makes
// again from there stays silent, so the hook is not called without end.
void ReportRefusedUpdate() {
  if (reportingRefusal) return;
  reportingRefusal = true;
  DebugMessage("[DADOZI][dll] Index Failed\n");
  reportingRefusal = false;
}

}  // namespace

extern "C" TEVLCD_API void UpdatePanelFromBuffer(std::int32_t index, const std::uint8_t* buffer,
                                                 std::int32_t length) {
  const LibraryLockHeld held;
  if (held.reentered) {
    ReportRefusedUpdate();
    return;
  }
  // A length the caller cannot mean, or bytes that are not there: nothing is
  // read and nothing is sent.
  if (length < 0 || (buffer == nullptr && length > 0)) return;
  try {
    // Streams hold interface handles that an update would make again.
    EndAllPanelStreams();
    if (index == kAllDevices) {
      CountPanels();
      ForgetVanishedPanels();
      // Each update enumerates again; the loop follows the latest count.
      for (std::int32_t i = 0; i < deviceCount; ++i) UpdateOnePanel(i, buffer, length);
    } else {
      UpdateOnePanel(index, buffer, length);
    }
  } catch (...) {
    // Nothing may cross the C boundary.
  }
}
