#include "sensors/sensor_source.h"

#include <chrono>

namespace tevcli {

void AddClockReadings(SensorValues& values) {
  char text[32];
  const std::string source = "local time";
  std::strftime(text, sizeof text, "%H:%M", &values.localTime);
  values.readings["time"] = SensorReading{"time", "", source, std::nullopt, text};
  std::strftime(text, sizeof text, "%Y-%m-%d", &values.localTime);
  values.readings["date"] = SensorReading{"date", "", source, std::nullopt, text};
}

}  // namespace tevcli
