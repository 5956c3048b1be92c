#include <cstdlib>
#include <cstring>

#include "discovery/device_records.h"
#include "discovery/hid_enumeration.h"
#include "link/hid_reports.h"
#include "link/panel_binding.h"
#include "link/panel_streams.h"
#include "link/winusb_channel.h"
#include "state/module_state.h"
#include "tevlcd.h"

namespace {

bool CheckIndex(std::int32_t index) {
  if (IsIndexOfPresentDevice(index)) return true;
  DebugMessage("[DADOZI][dll] Index Failed\n");
  return false;
}

void SendFrame(std::int32_t index, const std::uint8_t* frame, std::int32_t length,
               DeviceRecord* record) {
  if (record != nullptr && !OpenHidChannel(index, record)) {
    ForgetPanelAt(index);
    return;
  }
  switch (OpenWinUsbChannel(index)) {
    case ChannelOpen::NoSet:
      return;
    case ChannelOpen::DeviceGone:
      // The interface file belonged to a panel that was unplugged, perhaps
      // replugged under the same path: the next update starts afresh.
      ForgetPanelAt(index);
      return;
    case ChannelOpen::Ready:
      break;
  }
  const TransferResult result = WriteFrameBulk(index, frame, length);
  FreeWinUsbHandle(index);
  if (result == TransferResult::DeviceGone) ForgetPanelAt(index);
  // The 0x7F report follows a frame that went out; after a failed transfer
  // there is nothing for the panel to take up.
  if (result == TransferResult::Completed && record != nullptr &&
      !SendReport7F(record->hidHandle)) {
    ForgetPanelAt(index);
  }
}

void UpdateOnePanel(std::int32_t index, const std::uint8_t* buffer, std::int32_t length) {
  const std::size_t size = static_cast<std::size_t>(length);
  auto* frameCopy = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (frameCopy == nullptr) return;
  if (length > 0) std::memcpy(frameCopy, buffer, size);

  deviceCount = EnumerateSupportedDevices();
  bool inRange = CheckIndex(index);
  if (inRange && !winusbOpened[0]) {
    RefreshSlots();
    inRange = CheckIndex(index);
  }
  ForgetVanishedPanels();
  DeviceRecord* record = nullptr;
  if (inRange) {
    // Without a record there is no HID path: the frame still goes out over
    // WinUSB, with no HID traffic.
    record = TakeUpPanelAt(index);
    SendFrame(index, frameCopy, length, record);
  }
  if (record != nullptr) CloseHidHandleOf(record);
  std::free(frameCopy);
}

}  // namespace

extern "C" TEVLCD_API void UpdatePanelFromBuffer(std::int32_t index, const std::uint8_t* buffer,
                                                 std::int32_t length) {
  // A length the caller cannot mean, or bytes that are not there: nothing is
  // read and nothing is sent.
  if (length < 0 || (buffer == nullptr && length > 0)) return;
  try {
    // Streams hold interface handles that an update would make again.
    EndAllPanelStreams();
    if (index == kAllDevices) {
      deviceCount = EnumerateSupportedDevices();
      // Each update enumerates again; the loop follows the latest count.
      for (std::int32_t i = 0; i < deviceCount; ++i) UpdateOnePanel(i, buffer, length);
    } else {
      UpdateOnePanel(index, buffer, length);
    }
  } catch (...) {
    // Nothing may cross the C boundary.
  }
}
