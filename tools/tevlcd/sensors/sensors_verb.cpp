#include "sensors/sensors_verb.h"

#include "sensors/sensor_gatherer.h"
#include "sensors/sensor_listing.h"
#include "sensors/sensor_sources.h"

namespace tevcli {

void RunSensorsVerb(bool json, std::ostream& out) {
  // Read at once, in this thread: the loads and rates span the quarter of a
  // second their source waits on its first read.
  SensorGatherer sensors(OpenSensorSources(SourceSettings{}), Gathering::EachFrame);
  const SensorValues values = sensors.take();
  if (json) {
    PrintSensorsJson(values, out);
  } else {
    PrintSensors(values, out);
  }
}

}  // namespace tevcli
