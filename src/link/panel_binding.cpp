#include "link/panel_binding.h"

#include <new>

#include "discovery/device_records.h"
#include "discovery/hid_enumeration.h"
#include "link/hid_reports.h"
#include "link/panel_streams.h"
#include "link/winusb_channel.h"

void ForgetPanelAt(std::int32_t index) {
  // The stream first: its interface handle is freed before the interface
  // file it came from is closed.
  EndPanelStream(index);
  CloseWinUsbDevice(index);
  ForgetHidStartUp(index);
  panelStates[index].boundPanel.clear();
}

void BindPanelAt(std::int32_t index) {
  const std::wstring& found = panelStates[index].foundHidPath;
  std::wstring& bound = panelStates[index].boundPanel;
  if (bound == found) return;
  if (!bound.empty()) ForgetPanelAt(index);
  for (std::int32_t other = 0; other < kMaxDevices; ++other) {
    if (other != index && !found.empty() && panelStates[other].boundPanel == found) {
      ForgetPanelAt(other);
    }
  }
  try {
    bound = found;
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
    if (panelStates[d].foundHidPath == path) return true;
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
    const PanelState& state = panelStates[index];
    if (state.boundPanel.empty() || state.stream.open) continue;
    if (index < deviceCount && FoundByTheLastPass(state.boundPanel)) continue;
    ForgetPanelAt(index);
  }
}
