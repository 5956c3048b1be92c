/*
 * Picks out the attached USB panels whose hidraw node fails the caller's access test.
 */
#include "panel/panel_access.h"

#include <unistd.h>

#include "platform/linux/udev_devices.h"

// access judges by the real user and group IDs, not the effective ones.
bool MayOpen(const std::string& node) { return access(node.c_str(), R_OK | W_OK) == 0; }

std::vector<std::string> PanelNodesWithoutAccess(
    const std::function<bool(const std::string&)>& mayOpen) {
  std::vector<std::string> nodes;
  for (const HidrawDevice& device : ListHidrawDevices()) {
    if (device.onUsb && IsPanel(device.vendorId, device.productId) && !mayOpen(device.node)) {
      nodes.push_back(device.node);
    }
  }
  return nodes;
}
