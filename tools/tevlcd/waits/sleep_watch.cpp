#include "waits/sleep_watch.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstring>

namespace tevcli {
namespace {

// PrepareForSleep(true) comes before the sleep, PrepareForSleep(false) after it.
int OnPrepareForSleep(sd_bus_message* message, void* resumed, sd_bus_error*) {
  int sleeping = 0;
  if (sd_bus_message_read(message, "b", &sleeping) < 0) return 0;
  if (!sleeping) *static_cast<bool*>(resumed) = true;
  return 0;
}

}  // namespace

SleepWatch::SleepWatch() {
  int result = sd_bus_open_system(&bus_);
  if (result < 0) {
    bus_ = nullptr;
    failure_ = std::string("cannot connect to the system bus: ") + std::strerror(-result);
    return;
  }
  // Asked without waiting for the answer: a bus slow to answer does not hold up the start.
  result = sd_bus_match_signal_async(bus_, &match_, "org.freedesktop.login1",
                                     "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     "PrepareForSleep", OnPrepareForSleep, nullptr, &resumed_);
  if (result < 0) {
    failure_ =
        std::string("cannot ask the system bus for sleep and resume: ") + std::strerror(-result);
    release();
  }
}

SleepWatch::~SleepWatch() { release(); }

void SleepWatch::release() {
  match_ = sd_bus_slot_unref(match_);
  bus_ = sd_bus_flush_close_unref(bus_);
}

int SleepWatch::descriptor() const { return bus_ != nullptr ? sd_bus_get_fd(bus_) : -1; }

short SleepWatch::events() const {
  const int wanted = bus_ != nullptr ? sd_bus_get_events(bus_) : 0;
  return short(wanted > 0 ? wanted : POLLIN);
}

Wake SleepWatch::take() {
  // Everything that has come, so that the socket is not ready again at once.
  for (;;) {
    const int result = sd_bus_process(bus_, nullptr);
    if (result < 0) {
      // The bus went (restarted, or closed us): from now on no sleep is heard.
      failure_ = std::string("the system bus went: ") + std::strerror(-result);
      release();
      break;
    }
    if (result == 0) break;
  }
  if (!resumed_) return Wake::Due;
  resumed_ = false;
  return Wake::Resumed;
}

}  // namespace tevcli
