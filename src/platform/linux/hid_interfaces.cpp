// The HID interface class: one element per hidraw node, whose one interface
// path is the node itself.
#include "platform/linux/device_sets.h"
#include "platform/linux/device_tree.h"
#include "platform/linux/guids.h"
#include "platform/linux/sysfs.h"

void AddHidInterfaces(DeviceSet* set) {
  for (const HidrawNode& node : ListHidrawNodes()) {
    AddSetElement(set, NodeOfDirectory(node.sysfsPath), {node.devicePath});
  }
}

void WINAPI HidD_GetHidGuid(LPGUID hidGuid) {
  if (hidGuid != nullptr) *hidGuid = kHidInterfaceClass;
}
