// Fixed sensor values, for previews and tests: the same values every time,
// read from a TOML file of the form
//   time = 2026-12-23T10:09:30
//   [values]
//   "cpu.temp" = 47.0
//   "cpu.load" = [12, 30, 25, 18]  # its recent past, oldest first, then its value
#pragma once

#include <string>

#include "sensors/sensor_source.h"

namespace tevcli {

class FixedSensors : public SensorSource {
 public:
  explicit FixedSensors(SensorValues values, SensorPast past = {})
      : values_(std::move(values)), past_(std::move(past)) {}
  // Throws ToolError naming FILE:LINE:COLUMN for a mistake in it.
  static FixedSensors FromFile(const std::string& path);

  std::string name() const override { return "fixed values"; }
  std::uint64_t intervalMicros() const override { return 0; }  // a copy: it never blocks
  bool tellsTime() const override { return true; }
  SensorValues read() override { return values_; }
  SensorPast past() const override { return past_; }

 private:
  SensorValues values_;
  SensorPast past_;
};

}  // namespace tevcli
