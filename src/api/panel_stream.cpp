// The stream functions: a panel's interfaces opened once, then one bulk
// transfer and one 0x7F report per frame.
#include "discovery/device_records.h"
#include "discovery/hid_enumeration.h"
#include "link/device_gone.h"
#include "link/hid_reports.h"
#include "link/panel_binding.h"
#include "link/panel_streams.h"
#include "link/winusb_channel.h"
#include "state/module_state.h"
#include "tevlcd.h"

namespace {

bool IsTableIndex(std::int32_t index) { return index >= 0 && index < kMaxDevices; }

// The panel is gone: whatever the index held goes with it.
std::int32_t PanelGone(std::int32_t index) {
  ForgetPanelAt(index);
  return TEVLCD_ERROR_DEVICE_GONE;
}

// Opens the HID handle of the index's record into `handle`, with the start-up
// sequence if the index has not had it. False when the panel is gone. A
// handle that does not open for another reason stays INVALID_HANDLE_VALUE:
// the panel still takes frames, only its 0x7F reports are lost.
bool OpenStreamHid(std::int32_t index, DeviceRecord* record, HANDLE* handle) {
  if (!hidInitialised[index]) {
    const bool present = InitHidChannel(index);
    *handle = record->hidHandle;
    record->hidHandle = INVALID_HANDLE_VALUE;  // the stream owns it from here
    if (present) {
      hidInitialised[index] = true;
      return true;
    }
    if (IsValidHandle(*handle)) CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
    return false;
  }
  *handle = OpenHidHandle(record->devicePath);
  return IsValidHandle(*handle) || !IsOpenOfGoneDevice(GetLastError());
}

std::int32_t OpenStream(std::int32_t index) {
  deviceCount = EnumerateSupportedDevices();
  ForgetVanishedPanels();
  if (!IsIndexOfPresentDevice(index)) return TEVLCD_ERROR_NO_SUCH_PANEL;
  EnsureRegistered(index);
  FollowPanels();
  BindPanelAt(index);
  DeviceRecord* record = RecordAt(index);
  if (record == nullptr) return TEVLCD_ERROR_NO_SUCH_PANEL;

  HANDLE hidHandle = INVALID_HANDLE_VALUE;
  if (!OpenStreamHid(index, record, &hidHandle)) return PanelGone(index);
  // From here EndPanelStream releases what the stream holds.
  panelStreams[index] = PanelStream{true, hidHandle, nullptr};

  if (!PrepareWinUsbSet(index)) {
    EndPanelStream(index);
    return TEVLCD_ERROR_NO_SUCH_PANEL;
  }
  if (!winusbOpened[index]) OpenWinUsbDevice(index);
  if (!InitWinUsbPipes(index)) return PanelGone(index);
  if (!winusbOpened[index] || winUsbInfo.winusbHandle[index] == nullptr ||
      winUsbInfo.outPipeId[index] == 0) {
    EndPanelStream(index);
    return TEVLCD_ERROR_NO_SUCH_PANEL;
  }
  panelStreams[index].event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (panelStreams[index].event == nullptr) {
    EndPanelStream(index);
    return TEVLCD_ERROR_TRANSFER_FAILED;
  }
  return TEVLCD_OK;
}

std::int32_t SendFrame(std::int32_t index, const std::uint8_t* buffer, std::int32_t length) {
  const PanelStream& stream = panelStreams[index];
  switch (WriteFrameBulk(index, buffer, length, stream.event)) {
    case TransferResult::Completed:
      break;
    case TransferResult::DeviceGone:
      return PanelGone(index);
    case TransferResult::TimedOut:
      return TEVLCD_ERROR_TIMEOUT;
    case TransferResult::Failed:
      return TEVLCD_ERROR_TRANSFER_FAILED;
  }
  if (IsValidHandle(stream.hidHandle) && !SendReport7F(stream.hidHandle)) return PanelGone(index);
  return TEVLCD_OK;
}

}  // namespace

extern "C" TEVLCD_API std::int32_t OpenPanelStream(std::int32_t index) {
  if (!IsTableIndex(index)) return TEVLCD_ERROR_BAD_ARGUMENT;
  try {
    EndPanelStream(index);
    return OpenStream(index);
  } catch (...) {
    // Out of memory while the panels were searched: nothing was opened.
    EndPanelStream(index);
    return TEVLCD_ERROR_NO_SUCH_PANEL;
  }
}

extern "C" TEVLCD_API std::int32_t SendStreamFrame(std::int32_t index, const std::uint8_t* buffer,
                                                   std::int32_t length) {
  if (!IsTableIndex(index) || buffer == nullptr || length <= 0) return TEVLCD_ERROR_BAD_ARGUMENT;
  if (!panelStreams[index].open) return TEVLCD_ERROR_NOT_OPEN;
  return SendFrame(index, buffer, length);
}

extern "C" TEVLCD_API std::int32_t ClosePanelStream(std::int32_t index) {
  if (!IsTableIndex(index)) return TEVLCD_ERROR_BAD_ARGUMENT;
  if (!panelStreams[index].open) return TEVLCD_ERROR_NOT_OPEN;
  EndPanelStream(index);
  return TEVLCD_OK;
}
