#include "verbs/sensors.h"

#include "sensors/sensor_listing.h"
#include "sensors/sensor_source.h"

namespace tevcli {

void RunSensorsVerb(bool json, std::ostream& out) {
  MachineSensors sensors;
  sensors.read();
  sensors.settle();
  const SensorValues values = sensors.read();
  if (json) {
    PrintSensorsJson(values, out);
  } else {
    PrintSensors(values, out);
  }
}

}  // namespace tevcli
