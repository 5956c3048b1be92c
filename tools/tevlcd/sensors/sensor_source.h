// Where the dashboard and `tevlcd sensors` get their values: the machine's
// own sensors, or, for previews and tests, fixed ones.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "floor/steady_clock.h"
#include "sensors/hardware_monitors.h"
#include "sensors/sensor_reading.h"
#include "sensors/system_sensors.h"

namespace tevcli {

// Values before the first read, oldest first, by sensor name.
using SensorPast = std::map<std::string, std::vector<double>>;

class SensorSource {
 public:
  virtual ~SensorSource() = default;
  virtual SensorValues read() = 0;
  // What the sensors read before the first read, for graphs to start from.
  virtual SensorPast past() const { return {}; }
};

// Every hardware monitor, the CPU, memory, disks and network, and the local
// time and date.
class MachineSensors : public SensorSource {
 public:
  explicit MachineSensors(std::string procRoot = "/proc");
  SensorValues read() override;
  // Sleeps until the loads and rates of the next read span a quarter of a
  // second at least since the first read, which has none.
  void settle() const;

 private:
  HardwareMonitors monitors_;
  SystemSensors system_;
  std::uint64_t firstReadMicros_ = 0;
  bool read_ = false;
};

// The same values every time: read from a TOML file of the form
//   time = 2026-12-23T10:09:30
//   [values]
//   "cpu.temp" = 47.0
//   "cpu.load" = [12, 30, 25, 18]  # its recent past, oldest first, then its value
// Throws ToolError naming FILE:LINE:COLUMN for a mistake in it.
class FixedSensors : public SensorSource {
 public:
  explicit FixedSensors(SensorValues values, SensorPast past = {})
      : values_(std::move(values)), past_(std::move(past)) {}
  static FixedSensors FromFile(const std::string& path);
  SensorValues read() override { return values_; }
  SensorPast past() const override { return past_; }

 private:
  SensorValues values_;
  SensorPast past_;
};

// Adds "time" (HH:MM) and "date" (YYYY-MM-DD) for `localTime`.
void AddClockReadings(SensorValues& values);

}  // namespace tevcli
