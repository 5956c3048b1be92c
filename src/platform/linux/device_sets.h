// Device-information sets: a snapshot of the present interfaces of one
// class, element (device) by element, each element with its interfaces.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct SetElement {
  DEVINST node;
  std::vector<std::size_t> interfaces;  // into DeviceSet::interfaces
};

struct SetInterface {
  std::string path;  // what the detail query gives and CreateFileW opens
  std::size_t element;
};

struct DeviceSet {
  GUID interfaceClass;
  std::vector<SetElement> elements;
  std::vector<SetInterface> interfaces;
};

// Appends an element with these interface paths.
void AddSetElement(DeviceSet* set, DEVINST node, const std::vector<std::string>& paths);

// The sources of the two classes: every hidraw node, and the vendor-specific
// interfaces of the USB devices known for `set->interfaceClass`.
void AddHidInterfaces(DeviceSet* set);
void AddUsbInterfaces(DeviceSet* set);
