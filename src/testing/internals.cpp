/*
 * Gives tests one table of pointers to the library's live state and internal operations, plus a
 * reset to the state after loading.
 */
#include "testing/internals.h"

#include "link/hid_reports.h"
#include "link/unload_teardown.h"

namespace {

void ResetAsAfterLoad() {
  // Comes first because ResetModuleTables forgets what is open without closing it.
  ReleaseModuleState();
  ResetModuleTables();
  // Blanking the struct would also zero this GUID, which ResetModuleTables does not restore.
  const GUID interfaceGuid = winUsbInfo.interfaceGuid;
  winUsbInfo = TEVWinUSBInfo{};
  winUsbInfo.interfaceGuid = interfaceGuid;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const TevlcdInternals*
TevlcdInternalsForTesting() {
  // Filled by position: swapping hidInitialised and winusbOpened, both bool pointers, would still
  // compile.
  static const TevlcdInternals internals = {
      &supportedModel,      deviceSlots,
      capabilities,         &deviceCount,
      hidInitialised,       winusbOpened,
      &winUsbInfo,          &deviceRecords,
      panelStates,          EnumerateSupportedDevices,
      FilterPathsByVidPid,  RegisterDevices,
      EnsureRegistered,     ReleaseDeviceRecords,
      RefreshSlots,         InitHidChannel,
      QueryFirmwareVersion, SendReport7F,
      OpenHidHandle,        OpenWinUsbDevice,
      InitWinUsbPipes,      WriteFrameBulk,
      FreeWinUsbHandle,     DebugMessage,
      AwaitRequest,         ResetAsAfterLoad,
  };
  return &internals;
}
