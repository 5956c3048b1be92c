// tevlcd sensors: every value a dashboard theme can show. The sensors are
// the machine's own: no panel, no library.
#include <iostream>

#include "sensors/sensor_listing.h"
#include "sensors/sensor_source.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

// Every sensor is read twice, a quarter of a second apart, so that loads and
// rates have a span.
int Run(const ToolOptions& tool, const NoOptions&) {
  MachineSensors sensors;
  sensors.read();
  sensors.settle();
  const SensorValues values = sensors.read();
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
