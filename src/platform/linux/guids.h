// The device-interface classes the backend lists.
#pragma once

#include <cstring>

#include "platform/platform.h"

// The HID interface class, {4D1E55B2-F16F-11CF-88CB-001111000030}, as
// HidD_GetHidGuid gives it on Windows.
constexpr GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The panels' WinUSB interface class, {6DE38B4B-569D-47F4-830E-6E84B65F0B50}.
constexpr GUID kPanelInterfaceClass = {
    0x6DE38B4B, 0x569D, 0x47F4, {0x83, 0x0E, 0x6E, 0x84, 0xB6, 0x5F, 0x0B, 0x50}};

inline bool SameGuid(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}
