// Temperatures, fans, voltages and power of the hardware monitoring chips,
// read through libsensors, and the CPU temperature picked from among them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sensors/sensor_reading.h"

namespace tevcli {

class HardwareMonitors {
 public:
  // Initialises libsensors with the system's configuration (or none when that
  // is broken): the chips are those present now.
  HardwareMonitors();
  ~HardwareMonitors();
  HardwareMonitors(const HardwareMonitors&) = delete;
  HardwareMonitors& operator=(const HardwareMonitors&) = delete;

  // Adds every input of every chip, named "<chip>.<label>" ("coretemp.package_id_0"),
  // and "cpu.temp".
  void read(SensorMap& readings) const;

 private:
  bool initialised_ = false;
};

// One input of a monitoring chip as libsensors gives it, before it is
// judged: its value and its fault flag as read, each missing when it
// cannot be read (or, for the flag, when the input has none).
struct ChipInput {
  std::string feature;  // the feature's own name: "temp1"
  std::string label;    // its label: "Package id 0", else the feature's name
  std::string unit;     // "°C", "RPM", "V", "W"
  std::optional<double> value;
  std::optional<double> fault;
};

struct Chip {
  std::string prefix;  // the driver: "coretemp"
  std::string name;    // the chip: "coretemp-isa-0000"
  std::vector<ChipInput> inputs;
};

// Adds every input of `chips`, in their order, named "<chip>.<label>"
// ("coretemp.package_id_0"): a second chip of one driver is "<chip>_1", and
// a label that comes out the same as one before keeps its feature's own
// name. An input whose fault flag is set reads as some number all the same;
// it is no reading.
void AddChipReadings(const std::vector<Chip>& chips, SensorMap& readings);

// Adds "cpu.temp": the reading PickCpuTemperature names, or a missing one.
void AddCpuTemperature(SensorMap& readings);

// The name a label gets in a sensor name: lower case, every run of other
// characters than letters and digits one "_": "Package id 0" -> "package_id_0".
std::string SensorNamePart(const std::string& label);

// The name of the reading among `readings` that is the CPU package
// temperature: coretemp's "Package id 0", k10temp's or zenpower's Tdie, else
// Tctl, cpu_thermal's, else the first temperature of a chip or label that
// says "cpu"; empty when there is none.
std::string PickCpuTemperature(const SensorMap& readings);

}  // namespace tevcli
