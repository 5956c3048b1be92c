// The module-wide tables that every exported call shares, and the debug
// output. They exist from load to unload, one instance per loaded library.
#pragma once

#include <cstdint>

constexpr int kMaxDevices = 50;   // entries of every per-device table
constexpr int kAllDevices = 255;  // UpdatePanelFromBuffer: every panel
constexpr int kTextFieldSize = 1024;

// One panel model. Width and height are text and reach the capability
// document as they stand.
struct CapabilityRecord {
  std::int32_t vid;
  std::int32_t pid;
  char name[kTextFieldSize];
  char format[kTextFieldSize];
  char width[kTextFieldSize];
  char height[kTextFieldSize];
};

struct DeviceSlot {
  std::int32_t vid;
  std::int32_t pid;
  bool registered;  // the devices with these IDs have device records
};

// The library's whole list of known panel models.
extern const CapabilityRecord supportedModel;

extern DeviceSlot deviceSlots[kMaxDevices];
extern CapabilityRecord capabilities[kMaxDevices];
extern std::int32_t deviceCount;

// Unload: releases the device records and what the WinUSB channel holds.
void ReleaseModuleState();

// The tables as loading leaves them: every slot, flag and capability entry
// zero, the count 0. Nothing is released here.
void ResetModuleTables();

// printf-style; each format carries the "[DADOZI][dll] " tag and the newline.
void DebugMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A device index for which the last enumeration found a panel.
inline bool IsIndexOfPresentDevice(std::int32_t index) { return index >= 0 && index < deviceCount; }
