// tevlcd sensors: every value a dashboard theme can show. The sensors are
// the machine's own: no panel, no library.
#include <iostream>

#include "sensors/sensor_gatherer.h"
#include "sensors/sensor_listing.h"
#include "sensors/sensor_sources.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

// Read at once, in this thread: the loads and rates span the quarter of a
// second their source waits on its first read.
int Run(const ToolOptions& tool, const NoOptions&) {
  SensorGatherer sensors(OpenSensorSources(SourceSettings{}), Gathering::EachFrame);
  const SensorValues values = sensors.take();
  if (tool.json) {
    PrintSensorsJson(values, std::cout);
  } else {
    PrintSensors(values, std::cout);
  }
  return 0;
}

}  // namespace

extern const VerbRow kSensorsVerb{
    "sensors", "List every value a dashboard theme can show: name, value and unit, source",
    Bind<NoOptions, AddNoOptions, Run>};

}  // namespace tevcli
