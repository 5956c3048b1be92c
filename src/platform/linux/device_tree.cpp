#include "platform/linux/device_tree.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/linux/sysfs.h"

namespace {

// Node n is entry n - 1; 0 is no node. Entries are never removed, so a node
// keeps naming its directory, which answers CR_NO_SUCH_DEVNODE once gone.
std::vector<std::string> nodeDirectories;

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "0b05" as sysfs writes it -> "0B05", as Windows writes it.
std::string UpperHex(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string UsbIdsOf(const std::string& deviceDirectory) {
  std::string vendor;
  std::string product;
  if (!ReadAttribute(deviceDirectory, "idVendor", &vendor) ||
      !ReadAttribute(deviceDirectory, "idProduct", &product)) {
    return std::string();
  }
  return "VID_" + UpperHex(vendor) + "&PID_" + UpperHex(product);
}

std::string SubsystemOf(const std::string& directory) {
  const std::string link = ResolvedPath(directory + "/subsystem");
  if (link == directory + "/subsystem") return std::string();  // none
  return BaseName(link);
}

bool NodeDirectory(DEVINST node, std::string* directory) {
  if (node == 0 || node > nodeDirectories.size()) return false;
  *directory = nodeDirectories[node - 1];
  return IsDeviceDirectory(*directory);
}

}  // namespace

DEVINST NodeOfDirectory(const std::string& directory) {
  for (std::size_t i = 0; i < nodeDirectories.size(); ++i) {
    if (nodeDirectories[i] == directory) return static_cast<DEVINST>(i + 1);
  }
  try {
    nodeDirectories.push_back(directory);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return static_cast<DEVINST>(nodeDirectories.size());
}

std::string DeviceIdOfDirectory(const std::string& directory) {
  if (!IsDeviceDirectory(directory)) return std::string();
  const std::string name = BaseName(directory);
  const std::string type = UeventValue(directory, "DEVTYPE");
  if (type == "usb_device") {
    const std::string ids = UsbIdsOf(directory);
    return ids.empty() ? std::string() : "USB\\" + ids + "\\" + name;
  }
  if (type == "usb_interface") {
    const std::string ids = UsbIdsOf(ParentDeviceDirectory(directory));
    std::string number;
    if (ids.empty() || !ReadAttribute(directory, "bInterfaceNumber", &number)) {
      return std::string();
    }
    return "USB\\" + ids + "&MI_" + UpperHex(number) + "\\" + name;
  }
  // Any other device: its subsystem and its name, which never read as a USB
  // device, so that a climb goes on past it.
  std::string subsystem = UpperHex(SubsystemOf(directory));
  if (subsystem.empty()) subsystem = "DEVICE";
  return subsystem + "\\" + name;
}

CONFIGRET WINAPI CM_Get_Parent(PDEVINST parent, DEVINST child, ULONG) {
  std::string directory;
  if (parent == nullptr || !NodeDirectory(child, &directory)) return CR_NO_SUCH_DEVNODE;
  const std::string above = ParentDeviceDirectory(directory);
  if (above.empty()) return CR_NO_SUCH_DEVNODE;
  const DEVINST node = NodeOfDirectory(above);
  if (node == 0) return CR_NO_SUCH_DEVNODE;
  *parent = node;
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST devInst, WCHAR* buffer, ULONG bufferLength, ULONG) {
  std::string directory;
  if (buffer == nullptr || !NodeDirectory(devInst, &directory)) return CR_NO_SUCH_DEVNODE;
  const std::string id = DeviceIdOfDirectory(directory);
  if (id.empty()) return CR_NO_SUCH_DEVNODE;
  // The length counts characters, the terminating NUL among them.
  if (bufferLength < id.size() + 1) return CR_BUFFER_SMALL;
  for (std::size_t i = 0; i < id.size(); ++i) buffer[i] = static_cast<WCHAR>(id[i]);
  buffer[id.size()] = L'\0';
  return CR_SUCCESS;
}
