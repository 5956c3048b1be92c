// Waiting for panels to come and go, for a service that keeps showing on
// whatever panels are attached instead of looking for them every so often.
#pragma once

#include <chrono>

struct udev;
struct udev_monitor;

// Listens to udev from construction on, so that a change between two waits
// is not missed. Hears a panel's USB device leave and its hidraw node arrive
// (after udev's rules have run, so that the node may be opened by then).
class PanelWatch {
 public:
  PanelWatch();
  ~PanelWatch();
  PanelWatch(const PanelWatch&) = delete;
  PanelWatch& operator=(const PanelWatch&) = delete;

  // False when udev cannot be listened to (no udev on this system); a
  // caller then looks for panels at its own pace.
  bool listening() const { return monitor_ != nullptr; }

  // True as soon as a panel came or went, false when `limit` passed without
  // either, or when not listening (after waiting out `limit`).
  bool WaitForPanelChange(std::chrono::milliseconds limit);

 private:
  udev* context_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};
