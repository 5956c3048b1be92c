// Hearing the machine go to sleep and wake up: the login manager's
// PrepareForSleep signal on the system bus. A panel that stays connected
// through a suspend may lose its picture and its start-up state, and no
// udev event says so; on the wake-up the dashboard takes every panel as
// plugged in anew.
#pragma once

#include <string>

#include "waits/wake_source.h"

struct sd_bus;
struct sd_bus_slot;

namespace tevcli {

class SleepWatch : public WakeSource {
 public:
  // Connects to the system bus, the one DBUS_SYSTEM_BUS_ADDRESS names when
  // it is set (the tests' private bus), and asks for the signal. Without a
  // bus it does not listen, and says why in failure().
  SleepWatch();
  ~SleepWatch() override;
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;

  bool listening() const { return bus_ != nullptr; }
  const std::string& failure() const { return failure_; }

  // The bus connection's socket; -1 when not listening, or once the bus has gone.
  int descriptor() const override;
  short events() const override;
  // Wake::Resumed when the login manager said the machine woke up.
  Wake take() override;

 private:
  void release();

  sd_bus* bus_ = nullptr;
  sd_bus_slot* match_ = nullptr;
  bool resumed_ = false;
  std::string failure_;
};

}  // namespace tevcli
