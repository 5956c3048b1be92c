#include "link/panel_binding.h"

#include <new>

#include "discovery/device_records.h"
#include "discovery/hid_enumeration.h"
#include "link/hid_reports.h"
#include "link/panel_streams.h"
#include "link/winusb_channel.h"

std::wstring boundPanels[kMaxDevices];

void UnbindAllPanels() {
  for (std::wstring& panel : boundPanels) panel.clear();
}

void ForgetPanelAt(std::int32_t index) {
  EndPanelStream(index);
  CloseWinUsbDevice(index);
  ForgetHidStartUp(index);
  boundPanels[index].clear();
}

void BindPanelAt(std::int32_t index) {
  const std::wstring& found = FoundPanelPath(index);
  if (boundPanels[index] == found) return;
  if (!boundPanels[index].empty()) ForgetPanelAt(index);
  for (std::int32_t other = 0; other < kMaxDevices; ++other) {
    if (other != index && !found.empty() && boundPanels[other] == found) ForgetPanelAt(other);
  }
  try {
    boundPanels[index] = found;
  } catch (const std::bad_alloc&) {
    // Unbound, the index is checked again, and starts afresh, next time.
    ForgetPanelAt(index);
  }
}

DeviceRecord* TakeUpPanelAt(std::int32_t index) {
  EnsureRegistered(index);
  FollowPanels();
  BindPanelAt(index);
  return RecordAt(index);
}

namespace {

bool FoundByTheLastPass(const std::wstring& path) {
  for (std::int32_t d = 0; d < deviceCount && d < kMaxDevices; ++d) {
    if (FoundPanelPath(d) == path) return true;
  }
  return false;
}

}  // namespace

void ForgetVanishedPanels() {
  // A pass that may have missed a panel present does not tell that a panel is
  // gone; the state stays until a pass that saw everything, or the device
  // itself, says so.
  if (!LastPassSawEverything()) return;
  for (std::int32_t index = 0; index < kMaxDevices; ++index) {
    if (boundPanels[index].empty() || PanelStreamAt(index).open) continue;
    if (index < deviceCount && FoundByTheLastPass(boundPanels[index])) continue;
    ForgetPanelAt(index);
  }
}
