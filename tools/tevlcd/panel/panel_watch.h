// Waiting for panels to come and go, for a service that keeps showing on
// whatever panels are attached instead of looking for them every so often.
#pragma once

#include <chrono>

struct udev;
struct udev_monitor;

// News of panels coming and going, for a wait on more than this: a
// descriptor that becomes readable when there is news, and the call that
// takes it.
class PanelChanges {
 public:
  virtual ~PanelChanges() = default;
  // Readable when news waits; -1 when none can come.
  virtual int descriptor() const = 0;
  // Takes all the news waiting, so that one change is reported once; true
  // when a panel came or went.
  virtual bool TakePanelChanges() = 0;
};

// Listens to udev from construction on, so that a change between two waits
// is not missed. Hears a panel's USB device leave and its hidraw node arrive
// (after udev's rules have run, so that the node may be opened by then).
class PanelWatch : public PanelChanges {
 public:
  PanelWatch();
  ~PanelWatch() override;
  PanelWatch(const PanelWatch&) = delete;
  PanelWatch& operator=(const PanelWatch&) = delete;

  // False when udev cannot be listened to (no udev on this system); a
  // caller then looks for panels at its own pace.
  bool listening() const { return monitor_ != nullptr; }

  // The monitor's socket; -1 when not listening.
  int descriptor() const override;
  // Never blocks; false when not listening.
  bool TakePanelChanges() override;

  // True as soon as a panel came or went, false when `limit` passed without
  // either, or when not listening (after waiting out `limit`).
  bool WaitForPanelChange(std::chrono::milliseconds limit);

 private:
  udev* context_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};
