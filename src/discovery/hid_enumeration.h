// The search of the present HID interfaces and the matching by vendor and
// product ID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/panel_ids.h"
#include "platform/platform.h"
#include "state/module_state.h"

constexpr DWORD kEnumerationPauseMs = 100;

// Device-interface paths in search order: by device-information element,
// then by interface member index.
using PathList = std::vector<std::wstring>;

// What the last counting pass found at each device index below its count:
// the panel's HID interface path, and the device ID of the USB device it
// belongs to (empty when the device tree could not be read). The records and
// the WinUSB pairing follow the panels by these.
struct FoundPanel {
  std::wstring hidPath;
  std::wstring usbDevice;
};
// Kept by this module: only the counting pass writes it, and the library's
// other modules read it through FoundPanelPath and FoundPanelUsbDevice.
extern FoundPanel foundPanels[kMaxDevices];

// Numbers the present panels in search order, fills their slot and
// capability entries, pauses 100 ms and returns how many it found (at most
// kMaxDevices). CountPanels stores the result in deviceCount.
std::int32_t EnumerateSupportedDevices();

// The counting pass, its result stored in deviceCount: the count's one
// writer.
void CountPanels();

// The number of the last counting pass since load; each pass takes the next.
std::uint64_t LastCountingPass();

// The HID interface path of the panel that the last counting pass found at
// `index`, a table index; empty when it found none there.
const std::wstring& FoundPanelPath(std::int32_t index);

// The device ID of the USB device of that panel; empty when it found none
// there or the device tree could not be read.
const std::wstring& FoundPanelUsbDevice(std::int32_t index);

// Forgets every panel found, as after load.
void ForgetFoundPanels();

// False when the last counting pass may have missed a panel that is present:
// the set was not available, a detail query failed or memory ran out. A
// panel it did not number is then not known to be gone.
bool LastPassSawEverything();

// Every present HID interface; empty when the set is not available.
PathList ListHidInterfacePaths();

// The paths of ListHidInterfacePaths whose HID attributes carry exactly these IDs.
PathList FilterPathsByVidPid(std::int32_t vid, std::int32_t pid);
