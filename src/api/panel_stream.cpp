// The stream functions: a panel's interfaces opened once, then one bulk
// transfer and one 0x7F report per frame.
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

bool IsTableIndex(std::int32_t index) { return index >= 0 && index < kMaxDevices; }

// The panel is gone: whatever the index held goes with it.
std::int32_t PanelGone(std::int32_t index) {
  ForgetPanelAt(index);
  return TEVLCD_ERROR_DEVICE_GONE;
}

// Opens the stream on the panel that `index` is bound to. A WinUSB interface
// file kept from an earlier call that belongs to a device that is gone sets
// `keptStale`, with the index's state dropped.
std::int32_t OpenStreamOnce(std::int32_t index, DeviceRecord* record, bool* keptStale) {
  const bool kept = winusbOpened[index];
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
  BeginPanelStream(index, hidHandle);

  switch (OpenWinUsbChannel(index)) {
    case ChannelOpen::NoSet:
      EndPanelStream(index);
      return TEVLCD_ERROR_NO_SUCH_PANEL;
    case ChannelOpen::DeviceGone:
      *keptStale = kept;
      return PanelGone(index);
    case ChannelOpen::Ready:
      break;
  }
  if (!WinUsbReadyForFrames(index)) {
    EndPanelStream(index);
    return TEVLCD_ERROR_NO_SUCH_PANEL;
  }
  // One event for the frame transfers and one for the 0x7F reports.
  if (!MakeStreamEvents(index)) {
    EndPanelStream(index);
    return TEVLCD_ERROR_TRANSFER_FAILED;
  }
  return TEVLCD_OK;
}

std::int32_t OpenStream(std::int32_t index) {
  CountPanels();
  ForgetVanishedPanels();
  if (!IsIndexOfPresentDevice(index)) return TEVLCD_ERROR_NO_SUCH_PANEL;
  DeviceRecord* record = TakeUpPanelAt(index);
  if (record == nullptr) return TEVLCD_ERROR_NO_SUCH_PANEL;
  bool keptStale = false;
  const std::int32_t result = OpenStreamOnce(index, record, &keptStale);
  if (!keptStale) return result;
  // This call's enumeration found a panel at the index, yet the interface
  // file the index kept belongs to a device that is gone: the panel was
  // unplugged and plugged back under the same path. It is a new device and
  // gets its start-up sequence; one more attempt.
  BindPanelAt(index);
  return OpenStreamOnce(index, record, &keptStale);
}

std::int32_t SendFrame(std::int32_t index, const std::uint8_t* buffer, std::int32_t length) {
  const PanelStream& stream = panelStates[index].stream;
  switch (WriteFrameBulk(index, buffer, length, stream.frameEvent)) {
    case TransferResult::Completed:
      break;
    case TransferResult::DeviceGone:
      return PanelGone(index);
    case TransferResult::TimedOut:
      return TEVLCD_ERROR_TIMEOUT;
    case TransferResult::Failed:
      return TEVLCD_ERROR_TRANSFER_FAILED;
  }
  if (IsValidHandle(stream.hidHandle) && !SendReport7F(stream.hidHandle, stream.reportEvent)) {
    return PanelGone(index);
  }
  return TEVLCD_OK;
}

// One panel's part of SendStreamFrames, from the start of its transfer to its
// result.
struct FramePart {
  FrameBulkWrite bulk;
  Report7FWrite report;
  bool reporting;  // its 0x7F report is under way
  bool gone;       // its panel went during the call
};

// The frames' own faults; TEVLCD_OK for those that may go out. An index
// named a second time is refused there: a stream has one transfer at a time.
void CheckFrames(const TevlcdStreamFrame* frames, std::int32_t count, std::int32_t* results) {
  bool named[kMaxDevices] = {};
  for (std::int32_t i = 0; i < count; ++i) {
    const TevlcdStreamFrame& frame = frames[i];
    if (!IsTableIndex(frame.index) || frame.buffer == nullptr || frame.length <= 0 ||
        named[frame.index]) {
      results[i] = TEVLCD_ERROR_BAD_ARGUMENT;
    } else if (!panelStates[frame.index].stream.open) {
      results[i] = TEVLCD_ERROR_NOT_OPEN;
    } else {
      results[i] = TEVLCD_OK;
    }
    if (IsTableIndex(frame.index)) named[frame.index] = true;
  }
}

std::int32_t ResultOf(TransferResult end) {
  switch (end) {
    case TransferResult::Completed:
      return TEVLCD_OK;
    case TransferResult::DeviceGone:
      return TEVLCD_ERROR_DEVICE_GONE;
    case TransferResult::TimedOut:
      return TEVLCD_ERROR_TIMEOUT;
    case TransferResult::Failed:
      break;
  }
  return TEVLCD_ERROR_TRANSFER_FAILED;
}

// Every transfer is started before any is waited for, and every 0x7F report
// before any of those; a panel that went is forgotten only once nothing is
// under way any more.
void SendFrames(const TevlcdStreamFrame* frames, std::int32_t count, std::int32_t* results) {
  FramePart parts[kMaxDevices];
  for (std::int32_t i = 0; i < count; ++i) {
    parts[i].reporting = false;
    parts[i].gone = false;
    if (results[i] != TEVLCD_OK) continue;
    StartFrameBulk(frames[i].index, frames[i].buffer, frames[i].length,
                   panelStates[frames[i].index].stream.frameEvent, &parts[i].bulk);
  }
  for (std::int32_t i = 0; i < count; ++i) {
    if (results[i] != TEVLCD_OK) continue;
    results[i] = ResultOf(FinishFrameBulk(frames[i].index, &parts[i].bulk));
    parts[i].gone = results[i] == TEVLCD_ERROR_DEVICE_GONE;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    if (results[i] != TEVLCD_OK) continue;
    const PanelStream& stream = panelStates[frames[i].index].stream;
    if (!IsValidHandle(stream.hidHandle)) continue;
    StartReport7F(stream.hidHandle, stream.reportEvent, &parts[i].report);
    parts[i].reporting = true;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    if (parts[i].reporting && !FinishReport7F(&parts[i].report)) {
      results[i] = TEVLCD_ERROR_DEVICE_GONE;
      parts[i].gone = true;
    }
  }
  for (std::int32_t i = 0; i < count; ++i) {
    if (parts[i].gone) PanelGone(frames[i].index);
  }
}

}  // namespace

extern "C" TEVLCD_API std::int32_t OpenPanelStream(std::int32_t index) {
  const LibraryLockHeld held;
  if (held.reentered) return TEVLCD_ERROR_REENTERED;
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
  const LibraryLockHeld held;
  if (held.reentered) return TEVLCD_ERROR_REENTERED;
  if (!IsTableIndex(index) || buffer == nullptr || length <= 0) return TEVLCD_ERROR_BAD_ARGUMENT;
  if (!panelStates[index].stream.open) return TEVLCD_ERROR_NOT_OPEN;
  return SendFrame(index, buffer, length);
}

extern "C" TEVLCD_API std::int32_t SendStreamFrames(const TevlcdStreamFrame* frames,
                                                    std::int32_t count, std::int32_t* results) {
  const bool usable = frames != nullptr && results != nullptr && count >= 1 && count <= kMaxDevices;
  const LibraryLockHeld held;
  if (held.reentered) {
    for (std::int32_t i = 0; usable && i < count; ++i) results[i] = TEVLCD_ERROR_REENTERED;
    return TEVLCD_ERROR_REENTERED;
  }
  if (!usable) return TEVLCD_ERROR_BAD_ARGUMENT;
  CheckFrames(frames, count, results);
  SendFrames(frames, count, results);
  for (std::int32_t i = 0; i < count; ++i) {
    if (results[i] != TEVLCD_OK) return results[i];
  }
  return TEVLCD_OK;
}

extern "C" TEVLCD_API std::int32_t ClosePanelStream(std::int32_t index) {
  const LibraryLockHeld held;
  if (held.reentered) return TEVLCD_ERROR_REENTERED;
  if (!IsTableIndex(index)) return TEVLCD_ERROR_BAD_ARGUMENT;
  if (!panelStates[index].stream.open) return TEVLCD_ERROR_NOT_OPEN;
  EndPanelStream(index);
  return TEVLCD_OK;
}
