#include "sensors/sensor_source.h"

#include <chrono>

namespace tevcli {

std::uint64_t SteadyMicros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void AddClockReadings(SensorValues& values) {
  char text[32];
  const std::string source = "local time";
  std::strftime(text, sizeof text, "%H:%M", &values.localTime);
  values.readings["time"] = SensorReading{"time", "", source, std::nullopt, text};
  std::strftime(text, sizeof text, "%Y-%m-%d", &values.localTime);
  values.readings["date"] = SensorReading{"date", "", source, std::nullopt, text};
}

}  // namespace tevcli
