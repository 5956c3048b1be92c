// The kernel's devices as udev lists them: the hidraw nodes with the USB
// device each belongs to, and what the device tree needs of any one device.
// Plain C++ without the platform's Windows names, so that the library's
// backend and the tool share one enumeration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/panel_ids.h"

inline bool IsPanel(std::uint16_t vendorId, std::uint16_t productId) {
  return vendorId == kPanelVendorId && productId == kPanelProductId;
}

struct HidrawDevice {
  int number;           // N of hidrawN
  std::string node;     // the node that opens it, "/dev/hidrawN"
  std::string syspath;  // its class device
  bool onUsb;           // it hangs below a USB device, whose IDs follow
  std::uint16_t vendorId;
  std::uint16_t productId;
};

// Every hidraw node present, by number, so that the order stays the same
// from one search to the next while nothing is plugged or unplugged.
std::vector<HidrawDevice> ListHidrawDevices();

struct UdevDevice {
  std::string sysname;    // the last part of its path: "1-2", "1-2:1.0", "hidraw3"
  std::string subsystem;  // empty when it has none
  std::string devtype;    // "usb_device", "usb_interface", or empty
  std::string parent;     // the syspath of the device above; empty at the top
  // Attributes of a USB device and of a USB interface, as the kernel writes
  // them ("0b05", "01"); empty for any other device.
  std::string idVendor;
  std::string idProduct;
  std::string interfaceNumber;
};

// What udev says of the device at `syspath`; false when it is gone.
bool ReadUdevDevice(const std::string& syspath, UdevDevice* device);

// The syspath of the USB device or interface of this name ("1-2", "1-2:1.0");
// empty when there is none.
std::string UsbSyspath(const std::string& sysname);
