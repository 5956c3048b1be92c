// The stream functions: a panel's interfaces opened once, then one bulk
// transfer and one 0x7F report per frame.
#include "discovery/device_records.h"
#include "discovery/hid_enumeration.h"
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

std::int32_t OpenStream(std::int32_t index) {
  deviceCount = EnumerateSupportedDevices();
  ForgetVanishedPanels();
  if (!IsIndexOfPresentDevice(index)) return TEVLCD_ERROR_NO_SUCH_PANEL;
  DeviceRecord* record = TakeUpPanelAt(index);
  if (record == nullptr) return TEVLCD_ERROR_NO_SUCH_PANEL;

  // The stream owns the HID handle from here. One that did not open for
  // another reason than a vanished panel stays INVALID_HANDLE_VALUE: the
  // panel still takes frames, only its 0x7F reports are lost.
  const bool present = OpenHidChannel(index, record);
  const HANDLE hidHandle = record->hidHandle;
  record->hidHandle = INVALID_HANDLE_VALUE;
  if (!present) {
    if (IsValidHandle(hidHandle)) CloseHandle(hidHandle);
    return PanelGone(index);
  }
  // From here EndPanelStream releases what the stream holds.
  panelStreams[index] = PanelStream{true, hidHandle, nullptr};

  switch (OpenWinUsbChannel(index)) {
    case ChannelOpen::NoSet:
      EndPanelStream(index);
      return TEVLCD_ERROR_NO_SUCH_PANEL;
    case ChannelOpen::DeviceGone:
      return PanelGone(index);
    case ChannelOpen::Ready:
      break;
  }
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
