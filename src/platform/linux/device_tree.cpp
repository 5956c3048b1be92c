#include "platform/linux/device_tree.h"

#include <cctype>
#include <new>
#include <vector>

#include "platform/linux/udev_devices.h"

namespace {

// Node n is entry n - 1; 0 is no node. Entries are never removed, so a node
// keeps naming its device, which answers CR_NO_SUCH_DEVNODE once gone.
std::vector<std::string> nodeSyspaths;

// "0b05" as the kernel writes it -> "0B05", as Windows writes it.
std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool ReadNode(DEVINST node, UdevDevice* device) {
  if (node == 0 || node > nodeSyspaths.size()) return false;
  return ReadUdevDevice(nodeSyspaths[node - 1], device);
}

std::string UsbIds(const UdevDevice& usbDevice) {
  if (usbDevice.idVendor.empty() || usbDevice.idProduct.empty()) return std::string();
  return "VID_" + UpperCase(usbDevice.idVendor) + "&PID_" + UpperCase(usbDevice.idProduct);
}

std::string DeviceIdOf(const UdevDevice& device) {
  if (device.devtype == "usb_device") {
    const std::string ids = UsbIds(device);
    return ids.empty() ? std::string() : "USB\\" + ids + "\\" + device.sysname;
  }
  if (device.devtype == "usb_interface") {
    UdevDevice usbDevice;
    if (!ReadUdevDevice(device.parent, &usbDevice)) return std::string();
    const std::string ids = UsbIds(usbDevice);
    if (ids.empty() || device.interfaceNumber.empty()) return std::string();
    return "USB\\" + ids + "&MI_" + UpperCase(device.interfaceNumber) + "\\" + device.sysname;
  }
  // Any other device: its subsystem and its name, which never read as a USB
  // device, so that a climb goes on past it.
  const std::string subsystem = device.subsystem.empty() ? "DEVICE" : UpperCase(device.subsystem);
  return subsystem + "\\" + device.sysname;
}

}  // namespace

DEVINST NodeOfSyspath(const std::string& syspath) {
  for (std::size_t i = 0; i < nodeSyspaths.size(); ++i) {
    if (nodeSyspaths[i] == syspath) return static_cast<DEVINST>(i + 1);
  }
  try {
    nodeSyspaths.push_back(syspath);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return static_cast<DEVINST>(nodeSyspaths.size());
}

CONFIGRET WINAPI CM_Get_Parent(PDEVINST parent, DEVINST child, ULONG) {
  UdevDevice device;
  if (parent == nullptr || !ReadNode(child, &device) || device.parent.empty()) {
    return CR_NO_SUCH_DEVNODE;
  }
  const DEVINST node = NodeOfSyspath(device.parent);
  if (node == 0) return CR_NO_SUCH_DEVNODE;
  *parent = node;
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST devInst, WCHAR* buffer, ULONG bufferLength, ULONG) {
  UdevDevice device;
  if (buffer == nullptr || !ReadNode(devInst, &device)) return CR_NO_SUCH_DEVNODE;
  const std::string id = DeviceIdOf(device);
  if (id.empty()) return CR_NO_SUCH_DEVNODE;
  // The length counts characters, the terminating NUL among them.
  if (bufferLength < id.size() + 1) return CR_BUFFER_SMALL;
  for (std::size_t i = 0; i < id.size(); ++i) buffer[i] = static_cast<WCHAR>(id[i]);
  buffer[id.size()] = L'\0';
  return CR_SUCCESS;
}
