// The USB devices the backend serves over libusb, and where a libusb device
// sits in the USB tree.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"

// The devices whose vendor-specific interfaces make up a device-interface
// class. On Windows the class is what the device's driver package
// registers; here it is this table.
bool IsKnownUsbDevice(const GUID& interfaceClass, std::uint16_t vendorId, std::uint16_t productId);

// The bus number and the hub ports from the root of a device; false for a
// root hub, which hangs on no port.
bool UsbLocationOf(libusb_device* device, int* bus, std::vector<std::uint8_t>* ports);
