// The names by which the kernel knows a USB device and its interfaces: the
// bus number and the chain of hub ports from the root ("3-1.4"), then the
// configuration and interface number ("3-1.4:1.0"). They are the names of the
// device's directories in sysfs, and libusb gives the same bus and ports, so
// one name ties a hidraw node to the libusb device it belongs to.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <string>
#include <vector>

struct UsbInterfaceName {
  int bus;
  std::vector<std::uint8_t> ports;  // from the root hub down; never empty
  int configuration;
  int interfaceNumber;
};

// "3-1.4" from bus 3 and ports {1, 4}.
std::string UsbDeviceName(int bus, const std::vector<std::uint8_t>& ports);

// "3-1.4:1.0".
std::string UsbInterfaceNameText(const UsbInterfaceName& name);

// Reads "3-1.4:1.0"; false for anything else.
bool ParseUsbInterfaceName(const std::string& text, UsbInterfaceName* name);

// The bus number and the hub ports from the root of a libusb device; false
// for a root hub, which hangs on no port.
bool UsbLocationOf(libusb_device* device, int* bus, std::vector<std::uint8_t>* ports);

// The path the backend gives out for a USB interface: its sysfs directory
// under /sys/bus/usb/devices. On Linux it names the interface as the device
// interface path does on Windows.
std::string UsbInterfacePath(const UsbInterfaceName& name);

// Reads a path of UsbInterfacePath back; false for any other path.
bool ParseUsbInterfacePath(const std::string& path, UsbInterfaceName* name);
