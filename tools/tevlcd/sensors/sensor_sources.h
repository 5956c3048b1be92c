// The table of sensor sources: which sources a run reads.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sensors/sensor_source.h"
#include "sensors/user_sources.h"

namespace tevcli {

// What the command line asks of the sources.
struct SourceSettings {
  std::string valuesFile;               // fixed values in place of the machine's own
  std::vector<UserSource> userSources;  // the theme's commands and files
  std::ostream* log = nullptr;          // where they say why a read failed
};

using SensorSources = std::vector<std::shared_ptr<SensorSource>>;

// Every source the settings ask for, in the table's order: where two give
// a value of one name, the later one's stands. Throws ToolError for a
// source that cannot be opened (a values file with a mistake).
SensorSources OpenSensorSources(const SourceSettings& settings);

}  // namespace tevcli
