// Every module-wide table of the library, and what loading does to them.
// They are defined together so that their initialisation runs in this order.
#include "state/module_state.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "discovery/device_records.h"
#include "discovery/hid_enumeration.h"
#include "link/hid_reports.h"
#include "link/panel_binding.h"
#include "link/panel_streams.h"
#include "link/winusb_channel.h"
#include "state/library_lock.h"

namespace {

CapabilityRecord MakeSupportedModel() {
  CapabilityRecord model = {};
  model.vid = 0x0B05;
  model.pid = 0x1988;
  std::strcpy(model.name, "TEV MORVANE II");
  std::strcpy(model.format, "RGB888");
  std::strcpy(model.width, "320");
  std::strcpy(model.height, "240");
  return model;
}

}  // namespace

const CapabilityRecord supportedModel = MakeSupportedModel();
DeviceSlot deviceSlots[kMaxDevices];
CapabilityRecord capabilities[kMaxDevices];
std::int32_t deviceCount = 0;
bool hidInitialised[kMaxDevices];
bool winusbOpened[kMaxDevices];
TEVWinUSBInfo winUsbInfo = {
    // {6DE38B4B-569D-47F4-830E-6E84B65F0B50}
    {0x6DE38B4B, 0x569D, 0x47F4, {0x83, 0x0E, 0x6E, 0x84, 0xB6, 0x5F, 0x0B, 0x50}},
    {},
    {},
    nullptr,
    {},
    {},
    {},
    {},
    {}};
std::vector<DeviceRecord*> deviceRecords;
FoundPanel foundPanels[kMaxDevices];
std::wstring boundPanels[kMaxDevices];
// Constant-initialised: ready before any code of the library runs.
SRWLOCK libraryLock = SRWLOCK_INIT;

void ReleaseModuleState() {
  EndAllPanelStreams();
  ReleaseDeviceRecords();
  ReleaseWinUsbState();
}

void ResetModuleTables() {
  for (DeviceSlot& slot : deviceSlots) slot = DeviceSlot{0, 0, false};
  for (int i = 0; i < kMaxDevices; ++i) {
    winusbOpened[i] = false;
    hidInitialised[i] = false;
    foundPanels[i] = FoundPanel();
    boundPanels[i].clear();
  }
  std::memset(capabilities, 0, sizeof capabilities);
  deviceCount = 0;
}

namespace {

// Runs when the library is loaded.
bool InitialiseModuleState() {
  ResetModuleTables();
  return true;
}

const bool moduleStateInitialised = InitialiseModuleState();

// The destructor of a static object of the library runs when the library is
// unloaded, before the tables defined above it are destroyed. (A handler
// given to atexit is not enough: a sanitizer's runtime may keep it until the
// process ends, when the library's code is long gone.)
struct ModuleTeardown {
  ~ModuleTeardown() { ReleaseModuleState(); }
};
const ModuleTeardown moduleTeardown;

}  // namespace
