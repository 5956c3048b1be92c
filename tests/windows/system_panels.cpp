/*
 * Counts the panel by walking SetupAPI's list of present HID interfaces and matching vendor and
 * product in each device path. The wait repeats a fresh count, so a plug or unplug shows up in the
 * next look.
 */
#include "system_panels.h"

#include <windows.h>

// MinGW-w64's HID header declares its functions without C linkage of its own.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

int CountSystemHidInterfaces(std::uint16_t vendorId, std::uint16_t productId) {
  wchar_t ids[32];
  // IDs 0x0b05 and 0x1988 give "vid_0b05&pid_1988"; the hex digits are lower case, so the paths
  // are lowered before the search.
  std::swprintf(ids, sizeof ids / sizeof ids[0], L"vid_%04x&pid_%04x", vendorId, productId);
  GUID hid;
  HidD_GetHidGuid(&hid);
  HDEVINFO set =
      SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  SP_DEVICE_INTERFACE_DATA data = {};
  data.cbSize = sizeof data;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hid, i, &data); ++i) {
    DWORD size = 0;
    // Called without a buffer, this only reports the size needed; a size too small for the
    // structure skips the interface.
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<unsigned char> storage(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    // SetupAPI expects the fixed structure's size here, not the buffer's.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) continue;
    std::wstring path = detail->DevicePath;
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
    if (path.find(ids) != std::wstring::npos) ++count;
  }
  SetupDiDestroyDeviceInfoList(set);
  return count;
}

bool WaitForSystemHidInterfaces(std::uint16_t vendorId, std::uint16_t productId, int wanted,
                                int limitMs) {
  for (int waited = 0;; waited += 100) {
    if (CountSystemHidInterfaces(vendorId, productId) == wanted) return true;
    // Tested after the count, so a limit of 0 still looks once.
    if (waited >= limitMs) return false;
    Sleep(100);
  }
}
