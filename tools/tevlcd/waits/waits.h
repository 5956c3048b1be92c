// How the verbs that run until stopped wait: for their next frame's time,
// for a panel to come back, and for the signals that stop them. A run waits
// on SignalWaits (signal_waits.h); the dashboard's tests wait in time of
// their own.
#pragma once

#include <cstdint>

namespace tevcli {

enum class Wake {
  Due,           // the time came (or the panel may be back)
  Stop,          // SIGTERM or SIGINT: end cleanly
  Reload,        // SIGHUP: read the theme again (play stops for it)
  Panels,        // a panel came or went: open the streams anew
  ThemeChanged,  // a file the theme was read from changed: read it again
  Resumed,       // the machine woke from sleep: every panel is taken as plugged in anew
};

class Waits {
 public:
  virtual ~Waits() = default;
  virtual std::uint64_t nowMicros() = 0;
  // A signal already waiting is taken even when `dueMicros` has passed: a
  // run whose frames run late still stops.
  virtual Wake waitUntil(std::uint64_t dueMicros) = 0;
  // Returns when the panel may be back, or after a stop or reload.
  virtual Wake waitForPanel() = 0;
  // True when the waits end with Wake::Panels as panels come and go; the
  // dashboard then need not look for them itself.
  virtual bool hearsPanels() const { return false; }
  // True when a stop or a reload waits to be taken: the frame being drawn is
  // given up for it, and the next wait takes it.
  virtual bool signalWaiting() { return false; }
};

}  // namespace tevcli
