// CreateFileW and CloseHandle: one call for every kind of file, as on
// Windows. A path of a USB interface (the form the WinUSB class lists) opens
// the interface over libusb; any other path opens as a hidraw node.
#include "platform/linux/events.h"
#include "platform/linux/handle_table.h"
#include "platform/linux/hid_files.h"
#include "platform/linux/usb_files.h"
#include "platform/linux/usb_names.h"
#include "platform/linux/wide_text.h"
#include "platform/linux/windows_errors.h"

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  std::string path;
  if (fileName == nullptr || creationDisposition != OPEN_EXISTING) {
    FailWith(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // No path this backend gives out has a character beyond ASCII.
  if (!AsciiFromWide(fileName, &path)) {
    FailWith(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  UsbInterfaceName usbInterface;
  if (ParseUsbInterfacePath(path, &usbInterface)) {
    return OpenUsbFile(usbInterface, flagsAndAttributes);
  }
  return OpenHidFile(path, desiredAccess, flagsAndAttributes);
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  HandleKind kind;
  if (!KindOfHandle(handle, &kind)) return FailWith(ERROR_INVALID_HANDLE);
  switch (kind) {
    case HandleKind::HidFile:
      CloseHidFile(handle, static_cast<HidFile*>(FindHandle(handle, kind)));
      return TRUE;
    case HandleKind::UsbFile:
      CloseUsbFile(handle, static_cast<UsbFile*>(FindHandle(handle, kind)));
      return TRUE;
    case HandleKind::Event:
      CloseEvent(handle, static_cast<Event*>(FindHandle(handle, kind)));
      return TRUE;
    case HandleKind::DeviceSet:
    case HandleKind::UsbInterface:
      break;  // released by SetupDiDestroyDeviceInfoList and WinUsb_Free
  }
  return FailWith(ERROR_INVALID_HANDLE);
}
