// `tevlcd sensors`: every value a theme can use.
#pragma once

#include <ostream>
#include <string>

#include "sensors/sensor_reading.h"

namespace tevcli {

// One line a sensor: its name, its value with its unit ("missing" when it
// could not be read) and where it comes from, in columns.
void PrintSensors(const SensorValues& values, std::ostream& out);

// An array of {"name", "label", "value", "unit"}; value is a number, the
// text of the time and the date, or null when missing.
void PrintSensorsJson(const SensorValues& values, std::ostream& out);

// The value as `tevlcd sensors` prints it, without its unit.
std::string ValueText(const SensorReading& reading);

}  // namespace tevcli
