#include "panel/panel_access.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// The HID identity that the kernel gives a panel's interface: USB bus,
// vendor 0x0B05, product 0x1988.
constexpr const char* kPanelHidId = "HID_ID=0003:00000B05:00001988";

bool IsPanel(const std::filesystem::path& hidrawEntry) {
  std::ifstream uevent(hidrawEntry / "device" / "uevent");
  for (std::string line; std::getline(uevent, line);) {
    if (line == kPanelHidId) return true;
  }
  return false;
}

}  // namespace

bool MayOpen(const std::string& node) { return access(node.c_str(), R_OK | W_OK) == 0; }

std::vector<std::string> PanelNodesWithoutAccess(
    const std::string& sysfsRoot, const std::string& devRoot,
    const std::function<bool(const std::string&)>& mayOpen) {
  std::vector<std::string> nodes;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(sysfsRoot + "/class/hidraw", error)) {
    if (!IsPanel(entry.path())) continue;
    const std::string node = devRoot + "/" + entry.path().filename().string();
    if (!mayOpen(node)) nodes.push_back(node);
  }
  return nodes;
}
