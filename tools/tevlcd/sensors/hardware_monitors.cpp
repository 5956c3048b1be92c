/*
 * Reads the monitoring chips through libsensors into the map of readings, in two steps. First the
 * library's chips and features are copied into plain Chip and ChipInput values; then these are
 * named and judged without any call to the library. The CPU temperature comes last, because it is
 * picked by name from the readings already in the map. The library's state is global: the
 * constructor sets it up, read() relies on it and the destructor releases it.
 */
#include "sensors/hardware_monitors.h"

#include <sensors/sensors.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace tevcli {
namespace {

struct InputKind {
  sensors_feature_type feature;
  sensors_subfeature_type input;
  sensors_subfeature_type fallback;  // read when there is no input, e.g. a power average
  const char* unit;
};

// Features of a type not listed here are skipped. Only power has a fallback of its own; in the
// other rows it repeats the input, so the second lookup finds nothing new.
const InputKind kInputKinds[] = {
    {SENSORS_FEATURE_TEMP, SENSORS_SUBFEATURE_TEMP_INPUT, SENSORS_SUBFEATURE_TEMP_INPUT, "°C"},
    {SENSORS_FEATURE_FAN, SENSORS_SUBFEATURE_FAN_INPUT, SENSORS_SUBFEATURE_FAN_INPUT, "RPM"},
    {SENSORS_FEATURE_IN, SENSORS_SUBFEATURE_IN_INPUT, SENSORS_SUBFEATURE_IN_INPUT, "V"},
    {SENSORS_FEATURE_POWER, SENSORS_SUBFEATURE_POWER_INPUT, SENSORS_SUBFEATURE_POWER_AVERAGE, "W"},
};

const InputKind* KindOf(sensors_feature_type type) {
  for (const InputKind& kind : kInputKinds) {
    if (kind.feature == type) return &kind;
  }
  return nullptr;
}

// Takes a null subfeature, so that a caller can pass on the result of a lookup untested. Nothing
// comes back both when there is no subfeature and when its read fails.
std::optional<double> Value(const sensors_chip_name* chip, const sensors_subfeature* sub) {
  double value = 0;
  if (sub == nullptr || sensors_get_value(chip, sub->number, &value) != 0) return std::nullopt;
  return value;
}

std::string ChipName(const sensors_chip_name* chip) {
  char text[256];
  if (sensors_snprintf_chip_name(text, sizeof text, chip) < 0) return chip->prefix;
  return text;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

HardwareMonitors::HardwareMonitors() {
  // A system configuration with a mistake in it would leave no chips at
  // all; without one, every chip is read with its driver's own labels.
  if (sensors_init(nullptr) == 0) {
    initialised_ = true;
    return;
  }
  // An empty file serves as a configuration that says nothing. If this fails too, initialised_
  // stays false and read() asks the library for nothing.
  std::FILE* empty = std::tmpfile();
  if (empty != nullptr) {
    initialised_ = sensors_init(empty) == 0;
    std::fclose(empty);
  }
}

HardwareMonitors::~HardwareMonitors() {
  if (initialised_) sensors_cleanup();
}

void HardwareMonitors::read(SensorMap& readings) const {
  if (!initialised_) {
    // The name cpu.temp is added even without the library, as missing unless the map already holds
    // a temperature that fits.
    AddCpuTemperature(readings);
    return;
  }
  std::vector<Chip> chips;
  // The library moves this number on at each call, as it does featureNumber below. Both must start
  // at 0, and featureNumber again for each chip, or features would be passed over.
  int chipNumber = 0;
  while (const sensors_chip_name* chip = sensors_get_detected_chips(nullptr, &chipNumber)) {
    Chip& read = chips.emplace_back(Chip{chip->prefix, ChipName(chip), {}});
    int featureNumber = 0;
    while (const sensors_feature* feature = sensors_get_features(chip, &featureNumber)) {
      const InputKind* kind = KindOf(feature->type);
      if (kind == nullptr) continue;
      const sensors_subfeature* input = sensors_get_subfeature(chip, feature, kind->input);
      if (input == nullptr) input = sensors_get_subfeature(chip, feature, kind->fallback);
      if (input == nullptr) continue;
      // The label is allocated by the library and is the caller's to free. It is null on failure,
      // and the feature's own name is then used.
      const std::unique_ptr<char, decltype(&std::free)> label(sensors_get_label(chip, feature),
                                                              &std::free);
      const sensors_subfeature* fault =
          feature->type == SENSORS_FEATURE_TEMP
              ? sensors_get_subfeature(chip, feature, SENSORS_SUBFEATURE_TEMP_FAULT)
              : nullptr;
      // An input that cannot be read is still added, without a value, so that its sensor shows as
      // missing instead of vanishing from the list.
      read.inputs.push_back(
          ChipInput{feature->name, label ? label.get() : feature->name, kind->unit,
                    (input->flags & SENSORS_MODE_R) != 0 ? Value(chip, input) : std::nullopt,
                    Value(chip, fault)});
    }
  }
  AddChipReadings(chips, readings);
  AddCpuTemperature(readings);
}

void AddChipReadings(const std::vector<Chip>& chips, SensorMap& readings) {
  std::map<std::string, int> chipsOfPrefix;
  for (const Chip& chip : chips) {
    // Two chips of one driver (two NVMe drives) are told apart by a number.
    const int seen = chipsOfPrefix[chip.prefix]++;
    // The count is taken before this chip is added to it: three nvme chips become nvme, nvme_1 and
    // nvme_2, in the order they were given.
    const std::string prefix =
        SensorNamePart(chip.prefix) + (seen == 0 ? "" : "_" + std::to_string(seen));
    for (const ChipInput& input : chip.inputs) {
      SensorReading reading{input.label, input.unit, "libsensors " + chip.name, std::nullopt, {}};
      // Only a flag that was read and is not zero discards the value; a flag that is absent or
      // unreadable does not. The reading is added either way.
      if (!(input.fault && *input.fault != 0)) reading.number = input.value;
      std::string name = prefix + "." + SensorNamePart(input.label);
      // Labels that come out the same keep the feature's own name apart.
      if (readings.count(name) != 0) name = prefix + "." + SensorNamePart(input.feature);
      // emplace does not overwrite: a name already in the map keeps its first reading.
      readings.emplace(name, std::move(reading));
    }
  }
}

void AddCpuTemperature(SensorMap& readings) {
  const std::string cpu = PickCpuTemperature(readings);
  if (cpu.empty()) {
    // Missing, not unknown: a theme that shows it works on any machine.
    readings["cpu.temp"] = SensorReading{"CPU temperature",
                                         "°C",
                                         "no CPU temperature among the hardware monitors",
                                         std::nullopt,
                                         {}};
    return;
  }
  // A copy, so the chip's own reading stays under its own name. The source then names both, as in
  // "libsensors coretemp-isa-0000 (coretemp.package_id_0)".
  SensorReading reading = readings.at(cpu);
  reading.label = "CPU temperature";
  reading.source += " (" + cpu + ")";
  readings["cpu.temp"] = reading;
}

std::string SensorNamePart(const std::string& label) {
  std::string part;
  bool gap = false;
  for (const char c : label) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0) {
      // The "_" is written only once another letter or digit follows, so none stands at either
      // end: "+3.3V" becomes "3_3v".
      if (gap && !part.empty()) part += '_';
      part += static_cast<char>(std::tolower(u));
      gap = false;
    } else {
      gap = true;
    }
  }
  // A label without a letter or digit still needs a name after the chip's dot.
  return part.empty() ? "input" : part;
}

std::string PickCpuTemperature(const SensorMap& readings) {
  // Best first, spelt as AddChipReadings and SensorNamePart build them: a change to the naming
  // there must be made here too.
  for (const char* preferred : {"coretemp.package_id_0", "k10temp.tdie", "zenpower.tdie",
                                "k10temp.tctl", "zenpower.tctl", "cpu_thermal.temp1"}) {
    // Being in the map is enough: a preferred sensor without a value is still picked, and cpu.temp
    // is then missing rather than taken from another sensor.
    if (readings.count(preferred) != 0) return preferred;
  }
  for (const auto& [name, reading] : readings) {
    // Names under "cpu." are passed over, so that a cpu.temp already in the map is not picked as
    // its own source.
    if (reading.unit != "°C" || name.rfind("cpu.", 0) == 0) continue;
    if (Contains(name, "cpu")) return name;
  }
  return {};
}

}  // namespace tevcli
