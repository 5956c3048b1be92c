// The module-wide tables of the library, what loading does to them, and
// when unloading releases what they hold. The teardown is defined in this
// file, after the tables, because the objects of one file are destroyed in
// the reverse order of their definition: so it runs while deviceRecords and
// panelStates, the tables with destructors, still exist.
#include "state/module_state.h"

#include <cstring>

#include "platform/panel_ids.h"
#include "state/library_lock.h"

namespace {

CapabilityRecord MakeSupportedModel() {
  CapabilityRecord model = {};
  model.vid = kPanelVendorId;
  model.pid = kPanelProductId;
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
PanelState panelStates[kMaxDevices];
// Constant-initialised: ready before any code of the library runs.
SRWLOCK libraryLock = SRWLOCK_INIT;
std::atomic<DWORD> libraryLockOwner{0};

void ResetModuleTables() {
  for (DeviceSlot& slot : deviceSlots) slot = DeviceSlot{0, 0, false};
  for (int i = 0; i < kMaxDevices; ++i) {
    winusbOpened[i] = false;
    hidInitialised[i] = false;
  }
  std::memset(capabilities, 0, sizeof capabilities);
  deviceCount = 0;
  for (PanelState& state : panelStates) state = PanelState();
}

namespace {

// Constant-initialised, so that a teardown set while the library loads is
// never overwritten by this file's own initialisation.
void (*unloadTeardown)() = nullptr;

}  // namespace

void SetUnloadTeardown(void (*teardown)()) { unloadTeardown = teardown; }

namespace {

// Runs when the library is loaded.
bool InitialiseModuleState() {
  ResetModuleTables();
  return true;
}

const bool moduleStateInitialised = InitialiseModuleState();

// The destructor of a static object of the library runs when the library is
// unloaded. (A handler given to atexit is not enough: a sanitizer's runtime
// may keep it until the process ends, when the library's code is long gone.)
struct ModuleTeardown {
  ~ModuleTeardown() {
    if (unloadTeardown != nullptr) unloadTeardown();
  }
};
const ModuleTeardown moduleTeardown;

}  // namespace
