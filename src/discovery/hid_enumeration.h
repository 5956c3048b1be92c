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

// Numbers the present panels in search order, fills their slot and
// capability entries and what panelStates holds of what was found there,
// pauses 100 ms and returns how many it found (at most kMaxDevices).
// CountPanels stores the result in deviceCount.
std::int32_t EnumerateSupportedDevices();

// The counting pass, its result stored in deviceCount: the count's one
// writer.
void CountPanels();

// The number of the last counting pass since load; each pass takes the next.
std::uint64_t LastCountingPass();

// False when the last counting pass may have missed a panel that is present:
// the set was not available, a detail query failed or memory ran out. A
// panel it did not number is then not known to be gone.
bool LastPassSawEverything();

// Every present HID interface; empty when the set is not available.
PathList ListHidInterfacePaths();

// The paths of ListHidInterfacePaths whose HID attributes carry exactly these IDs.
PathList FilterPathsByVidPid(std::int32_t vid, std::int32_t pid);
