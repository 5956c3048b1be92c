// The module-wide tables that every exported call shares, and the debug
// output. They exist from load to unload, one instance per loaded library.
// The modules named at each table read and write it directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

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

// One registered panel (discovery/device_records): its HID interface path
// and, while an exported call talks to it, its open HID handle.
struct DeviceRecord {
  std::wstring devicePath;
  HANDLE hidHandle;  // INVALID_HANDLE_VALUE when not open
  // The counting pass that last read the panel's IDs, or the last pass
  // before the record was made (discovery/hid_enumeration).
  std::uint64_t lastReadPass = 0;
};

// The WinUSB state of every device index (link/winusb_channel); entry i
// belongs to index i.
struct TEVWinUSBInfo {
  GUID interfaceGuid;                // device-interface class of the panels' WinUSB interfaces
  HDEVINFO deviceInfo[kMaxDevices];  // set of the present interfaces of that class
  SP_DEVICE_INTERFACE_DATA interfaceData;             // the interface the last open found
  PSP_DEVICE_INTERFACE_DETAIL_DATA_W detailData;      // detail buffer of the last open
  HANDLE intfHandle[kMaxDevices];                     // the open interface file
  WINUSB_INTERFACE_HANDLE winusbHandle[kMaxDevices];  // the current update's interface handle
  WINUSB_PIPE_INFORMATION pipeInfo[kMaxDevices];      // pipe 0 of alternate setting 0
  UCHAR outPipeId[kMaxDevices];                       // last pipe id found with bit 7 clear
  UCHAR inPipeId[kMaxDevices];                        // last pipe id found with bit 7 set
};

// An open stream (link/panel_streams): what it keeps between frames. Its
// WinUSB interface handle stays in winUsbInfo.winusbHandle of its index.
struct PanelStream {
  bool open;
  HANDLE hidHandle;    // the panel's HID interface, for the 0x7F report after each frame
  HANDLE frameEvent;   // completion event of the frame transfers
  HANDLE reportEvent;  // completion event of the 0x7F reports
};

// What the library keeps of one device index beyond the tables above; entry
// i belongs to index i. Each field names the one module that writes it.
struct PanelState {
  // What the last counting pass found at this index, for indices below its
  // count: the panel's HID interface path, and the device ID of the USB
  // device it belongs to (empty when the device tree could not be read). The
  // records and the WinUSB pairing follow the panels by these. Written by
  // the counting pass alone (discovery/hid_enumeration).
  std::wstring foundHidPath;
  std::wstring foundUsbDevice;
  // The HID interface path of the panel whose start-up flag, interface file
  // and stream this index holds; empty when it holds none
  // (link/panel_binding).
  std::wstring boundPanel;
  // The open interface file was taken by its position, the device tree
  // being unreadable then, rather than found below the panel's USB device
  // (link/winusb_channel).
  bool pairedByPosition;
  PanelStream stream;  // (link/panel_streams)
};

// The library's whole list of known panel models. Written by nobody.
extern const CapabilityRecord supportedModel;

// Written by the counting pass (discovery/hid_enumeration); RefreshSlots
// clears IDs above the count and EnsureRegistered sets `registered`
// (discovery/device_records).
extern DeviceSlot deviceSlots[kMaxDevices];
// Written by the counting pass (discovery/hid_enumeration).
extern CapabilityRecord capabilities[kMaxDevices];
// Written only by CountPanels (discovery/hid_enumeration), and set to 0 by
// ResetModuleTables.
extern std::int32_t deviceCount;
// The start-up sequence has been sent at this device index. Written by
// link/hid_reports.
extern bool hidInitialised[kMaxDevices];
// The index's WinUSB interface file is open. Written by link/winusb_channel.
extern bool winusbOpened[kMaxDevices];
// Written by link/winusb_channel.
extern TEVWinUSBInfo winUsbInfo;
// The registered panels. Written by discovery/device_records, which owns the
// records.
extern std::vector<DeviceRecord*> deviceRecords;
// The library's own state of each device index; each field's one writer is
// named at the field.
extern PanelState panelStates[kMaxDevices];

// The tables as loading leaves them: every slot, flag, capability entry and
// panel state zero or empty, the count 0. Nothing is released here: what
// the tables hold open is closed by its owners first.
void ResetModuleTables();

// Sets what unloading runs: the release of what the layers above hold on
// the devices. It runs before any table here is destroyed.
void SetUnloadTeardown(void (*teardown)());

// printf-style; each format carries the "[DADOZI][dll] " tag and the newline.
void DebugMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A device index for which the last enumeration found a panel.
inline bool IsIndexOfPresentDevice(std::int32_t index) { return index >= 0 && index < deviceCount; }
