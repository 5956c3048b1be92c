// Which USB device a device node belongs to. A panel's HID and WinUSB
// interfaces are nodes of their own, both below the panel's one composite USB
// device node; that node's device ID names the panel.
#pragma once

#include <string>

#include "platform/platform.h"

// The device ID of the USB device above `node` ("USB\VID_xxxx&PID_xxxx\..."
// without an interface "&MI_" part), climbing the device tree; empty when the
// tree cannot be read, has no such node, or memory runs out.
std::wstring UsbDeviceIdOf(DEVINST node);
