// The local time and date, read for every frame: a clock's hands move with
// the frames, not with a gatherer's pace.
#include <ctime>
#include <memory>

#include "sensors/sensor_sources.h"

namespace tevcli {
namespace {

class ClockSource : public SensorSource {
 public:
  std::string name() const override { return "clock"; }
  std::uint64_t intervalMicros() const override { return 0; }
  bool tellsTime() const override { return true; }
  SensorValues read() override {
    SensorValues values;
    const std::time_t seconds = std::time(nullptr);
    localtime_r(&seconds, &values.localTime);
    AddClockReadings(values);
    return values;
  }
};

}  // namespace

// The machine's own, when no fixed values stand in for it.
void OpenClock(const SourceSettings& settings, SensorSources& sources) {
  if (settings.valuesFile.empty()) sources.push_back(std::make_shared<ClockSource>());
}

}  // namespace tevcli
