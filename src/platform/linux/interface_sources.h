// Where the two device-interface classes come from: the hidraw nodes for the
// HID class, and the vendor-specific interfaces of the known USB devices for
// the panels' WinUSB class. Each source says what it found; the sets are
// made of it in one place.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct FoundInterface {
  std::string device;  // the syspath of the device node it belongs to
  std::string path;    // what the detail query gives and CreateFileW opens
};

// Every hidraw node, by number.
std::vector<FoundInterface> FindHidInterfaces();

// Every vendor-specific interface of the USB devices known for the class, in
// the order of their names, each a device node of its own as on Windows,
// where every such interface is a node below its USB device.
std::vector<FoundInterface> FindUsbInterfaces(const GUID& interfaceClass);
