// The one shape every sensor source has: the machine's hardware monitors,
// its CPU, memory, disks and network, the clock, a file of fixed values.
// The sources there are stand in one table (sensor_sources.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "floor/steady_clock.h"
#include "sensors/sensor_reading.h"

namespace tevcli {

// Values before the first read, oldest first, by sensor name.
using SensorPast = std::map<std::string, std::vector<double>>;

class SensorSource {
 public:
  virtual ~SensorSource() = default;
  // What it is called where it is named: "hardware monitors".
  virtual std::string name() const = 0;
  // How often it wants reading. 0 for a source that never blocks (the
  // clock): it is read for every frame, where the frame is drawn.
  virtual std::uint64_t intervalMicros() const = 0;
  // True when its values tell the moment they stand for (localTime): the
  // clock, fixed values.
  virtual bool tellsTime() const { return false; }
  // What it reads now. A source read off the draw loop may take its time.
  virtual SensorValues read() = 0;
  // Asks a read under way in another thread to end soon (a command to be
  // killed); called from any thread. Most reads end soon anyway.
  virtual void cancel() {}
  // What it read before the first read, for graphs to start from.
  virtual SensorPast past() const { return {}; }
};

// Adds "time" (HH:MM) and "date" (YYYY-MM-DD) for `localTime`.
void AddClockReadings(SensorValues& values);

}  // namespace tevcli
