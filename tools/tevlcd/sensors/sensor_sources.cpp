#include "sensors/sensor_sources.h"

namespace tevcli {

// A row: adds the sources of one kind that the settings ask for (none, one
// or more) to `sources`. Each is defined in its source's own file.
using OpenSources = void (*)(const SourceSettings& settings, SensorSources& sources);

void OpenHardwareMonitors(const SourceSettings&, SensorSources&);
void OpenSystemSensors(const SourceSettings&, SensorSources&);
void OpenClock(const SourceSettings&, SensorSources&);
void OpenFixedValues(const SourceSettings&, SensorSources&);
void OpenCommandSources(const SourceSettings&, SensorSources&);
void OpenFileSources(const SourceSettings&, SensorSources&);

namespace {

const OpenSources kSourceKinds[] = {
    OpenHardwareMonitors,  // hardware_monitors.cpp
    OpenSystemSensors,     // system_sensors.cpp
    OpenClock,             // clock_source.cpp
    OpenFixedValues,       // fixed_values.cpp
    OpenCommandSources,    // command_source.cpp
    OpenFileSources,       // file_source.cpp
};

}  // namespace

SensorSources OpenSensorSources(const SourceSettings& settings) {
  SensorSources sources;
  for (const OpenSources open : kSourceKinds) open(settings, sources);
  return sources;
}

}  // namespace tevcli
