#include "discovery/usb_device.h"

#include <cwchar>
#include <new>

namespace {

// Interface nodes sit one or two levels below their device; a few more levels
// are allowed for hubs of filter drivers, never an endless climb.
constexpr int kMaxLevels = 8;

bool IsUsbDeviceId(const WCHAR* id) {
  return std::wcsncmp(id, L"USB\\", 4) == 0 && std::wcsstr(id, L"&MI_") == nullptr;
}

}  // namespace

std::wstring UsbDeviceIdOf(DEVINST node) {
  for (int level = 0; level < kMaxLevels; ++level) {
    WCHAR id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return std::wstring();
    if (IsUsbDeviceId(id)) {
      try {
        return std::wstring(id, wcsnlen(id, MAX_DEVICE_ID_LEN));
      } catch (const std::bad_alloc&) {
        return std::wstring();  // empty needs no memory
      }
    }
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return std::wstring();
    node = parent;
  }
  return std::wstring();
}
