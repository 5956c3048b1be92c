/*
 * Filters udev events down to panels arriving and leaving. The constructor subscribes to USB
 * device and hidraw events, which then queue on the monitor's socket. WaitForPanelChange polls
 * that socket and hands over to TakePanelChanges, which drains the queue and has IsPanelChange
 * judge each event. When the monitor cannot be set up, monitor_ stays null and every method falls
 * back on that.
 */
#include "panel/panel_watch.h"

#include <libudev.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/linux/udev_devices.h"

namespace {

// The PRODUCT property of a USB device's event, "b05/1988/100": vendor,
// product and release in hex, which a removal still carries though the
// device's attributes are gone.
bool IsPanelProduct(const char* product) {
  if (product == nullptr) return false;
  char* end = nullptr;
  // For "b05/1988/100" this reads 0xb05 and leaves end at the first slash; the next call reads
  // 0x1988 and must stop at the second.
  const unsigned long vendor = std::strtoul(product, &end, 16);
  if (*end != '/') return false;
  const unsigned long id = std::strtoul(end + 1, &end, 16);
  // The ranges are checked before the casts, which would otherwise cut 0x10b05 down to 0x0b05 and
  // match the wrong vendor.
  return *end == '/' && vendor <= 0xFFFF && id <= 0xFFFF &&
         IsPanel(static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(id));
}

bool IsPanelChange(udev_device* device) {
  const char* action = udev_device_get_action(device);
  const char* subsystem = udev_device_get_subsystem(device);
  if (action == nullptr || subsystem == nullptr) return false;
  // For the USB device only its removal counts. Its arrival is passed over, as the hidraw node's
  // own "add" reports that later.
  if (std::strcmp(subsystem, "usb") == 0) {
    return std::strcmp(action, "remove") == 0 &&
           IsPanelProduct(udev_device_get_property_value(device, "PRODUCT"));
  }
  if (std::strcmp(action, "add") != 0) return false;
  // The hidraw node has no PRODUCT of its own to go by here, so the USB device above it is asked.
  // The parent belongs to the child device and must not be unreferenced.
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
  return usb != nullptr && IsPanelProduct(udev_device_get_property_value(usb, "PRODUCT"));
}

}  // namespace

PanelWatch::PanelWatch() : context_(udev_new()) {
  if (context_ == nullptr) return;
  monitor_ = udev_monitor_new_from_netlink(context_, "udev");
  if (monitor_ != nullptr &&
      (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
       udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
       udev_monitor_enable_receiving(monitor_) < 0)) {
    udev_monitor_unref(monitor_);
    monitor_ = nullptr;
  }
}

PanelWatch::~PanelWatch() {
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  if (context_ != nullptr) udev_unref(context_);
}

int PanelWatch::descriptor() const {
  return monitor_ != nullptr ? udev_monitor_get_fd(monitor_) : -1;
}

bool PanelWatch::TakePanelChanges() {
  if (monitor_ == nullptr) return false;
  // The monitor's socket does not block: this ends when no event is left.
  bool changed = false;
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    // IsPanelChange stands on the left so that it is evaluated for every event; the result stays
    // true once one event matched.
    changed = IsPanelChange(device) || changed;
    udev_device_unref(device);
  }
  return changed;
}

bool PanelWatch::WaitForPanelChange(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  if (monitor_ == nullptr) {
    std::this_thread::sleep_until(deadline);
    return false;
  }
  for (;;) {
    // Rounded up, because 0.4 ms cut down to 0 would make poll return at once and the loop spin
    // until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd events = {descriptor(), POLLIN, 0};
    const int ready = poll(&events, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    // A signal only interrupts the wait: the loop goes round again with the time that is left.
    if (ready < 0 && errno != EINTR) return false;
    // Events that do not concern a panel wake the poll too; they are taken off the queue and the
    // wait goes on to the same deadline.
    if (ready > 0 && TakePanelChanges()) return true;
    if (Clock::now() >= deadline) return false;
  }
}
