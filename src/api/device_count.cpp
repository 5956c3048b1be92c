/*
 * Counts the attached panels and, if there are any, opens the first one's HID handle just long
 * enough to log its firmware version; a missing record skips only the query, not the count.
 */
#include "discovery/device_records.h"
#include "discovery/hid_enumeration.h"
#include "link/hid_reports.h"
#include "link/panel_binding.h"
#include "link/winusb_channel.h"
#include "state/library_lock.h"
#include "state/module_state.h"
#include "tevlcd.h"

namespace {

constexpr DWORD kCountPauseMs = 100;

std::int32_t CountAndQueryFirstPanel() {
  CountPanels();
  ForgetVanishedPanels();
  Sleep(kCountPauseMs);
  if (deviceCount < 1) return deviceCount;
  // The count is tested again after the refresh, since index 0 may no longer hold a panel.
  if (!winusbOpened[0]) {
    RefreshSlots();
    ForgetVanishedPanels();
    if (deviceCount < 1) return deviceCount;
  }
  EnsureRegistered(0);
  FollowPanels();
  DeviceRecord* record = RecordAt(0);
  if (record == nullptr) return deviceCount;
  record->hidHandle = OpenHidHandle(record->devicePath);

  // Zero-filled with one spare byte, so a full-length answer stays terminated and no answer prints
  // as empty text.
  char version[kFirmwareVersionLength + 1] = {};
  QueryFirmwareVersion(record->hidHandle, version);
  DebugMessage("[DADOZI][dll] FW Verison = %s\n", version);

  CloseHidHandleOf(record);
  return deviceCount;
}

}  // namespace

extern "C" TEVLCD_API std::int32_t CheckNumberOfSupportedDevices(void) {
  const LibraryLockHeld held;
  if (held.reentered) return 0;
  try {
    return CountAndQueryFirstPanel();
  } catch (...) {
    // Nothing may cross the C boundary; the count stands as far as it got.
    return deviceCount;
  }
}
