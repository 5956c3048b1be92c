// Files on the panels' vendor-specific USB interfaces: the device opened
// with libusb and the interface claimed, as opening a WinUSB interface file
// gives its opener the interface on Windows.
#pragma once

#include <libusb.h>

#include "platform/linux/usb_names.h"
#include "platform/platform.h"

struct UsbFile {
  libusb_context* context;  // the file's own, so that its device list is fresh
  libusb_device_handle* device;
  int interfaceNumber;
  bool claimed;
  bool overlapped;  // opened with FILE_FLAG_OVERLAPPED, which WinUSB requires
};

// INVALID_HANDLE_VALUE with the error set when the interface does not open.
HANDLE OpenUsbFile(const UsbInterfaceName& name, DWORD flags);

// Ends what is under way on the file, releases the interface and the device.
void CloseUsbFile(HANDLE handle, UsbFile* file);

// Claims the file's interface unless it holds it. False with the error set.
bool ClaimUsbInterface(UsbFile* file);
