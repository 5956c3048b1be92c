// What the tests reach inside a loaded copy of the library: its module-wide
// tables and the internal operations that the exported functions are built
// from. Only the build over the simulated platform has this entry point.
#pragma once

#include <cstdint>
#include <vector>

#include "discovery/device_records.h"
#include "discovery/hid_enumeration.h"
#include "link/overlapped_wait.h"
#include "link/panel_streams.h"
#include "link/winusb_channel.h"
#include "state/module_state.h"

struct TevlcdInternals {
  // Tables
  const CapabilityRecord* supportedModel;
  DeviceSlot* deviceSlots;
  CapabilityRecord* capabilities;
  std::int32_t* deviceCount;
  bool* hidInitialised;
  bool* winusbOpened;
  TEVWinUSBInfo* winUsbInfo;
  std::vector<DeviceRecord*>* deviceRecords;
  PanelState* panelStates;

  // Operations
  std::int32_t (*enumerateSupportedDevices)();
  PathList (*filterPathsByVidPid)(std::int32_t vid, std::int32_t pid);
  void (*registerDevices)(std::int32_t vid, std::int32_t pid);
  void (*ensureRegistered)(std::int32_t index);
  void (*releaseDeviceRecords)();
  void (*refreshSlots)();
  bool (*initHidChannel)(std::int32_t index);
  void (*queryFirmwareVersion)(HANDLE handle, char* text);
  bool (*sendReport7F)(HANDLE handle, HANDLE event);
  HANDLE (*openHidHandle)(const std::wstring& path);
  void (*openWinUsbDevice)(std::int32_t index);
  bool (*initWinUsbPipes)(std::int32_t index);
  TransferResult (*writeFrameBulk)(std::int32_t index, const std::uint8_t* data,
                                   std::int32_t length, HANDLE event);
  void (*freeWinUsbHandle)(std::int32_t index);
  void (*debugMessage)(const char* format, ...);
  RequestEnd (*awaitRequest)(BOOL started, HANDLE file, OVERLAPPED* overlapped, DWORD timeoutMs,
                             RequestCancel cancel, DWORD* error);

  // Releases what the library holds and returns every table to its state
  // right after load, for test drivers that cannot unload the library.
  void (*resetAsAfterLoad)();
};

using TevlcdInternalsEntry = const TevlcdInternals* (*)();
constexpr const char* kTevlcdInternalsEntryName = "TevlcdInternalsForTesting";
