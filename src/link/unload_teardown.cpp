#include "link/unload_teardown.h"

#include "discovery/device_records.h"
#include "link/panel_streams.h"
#include "link/winusb_channel.h"
#include "state/module_state.h"

void ReleaseModuleState() {
  // A stream first, so that it ends as ClosePanelStream ends it: its
  // interface handle freed before the interface file it came from is closed.
  EndAllPanelStreams();
  ReleaseDeviceRecords();
  ReleaseWinUsbState();
}

namespace {

// Set while the library loads; the module state runs it at unload.
const bool unloadTeardownSet = (SetUnloadTeardown(ReleaseModuleState), true);

}  // namespace
