// A time that runs on when it is waited on instead of being slept through:
// the simulated world's, so that a run of minutes of frames takes a moment
// and gives the same figures on any machine.
#pragma once

#include <cstdint>

namespace tevcli {

class VirtualTime {
 public:
  virtual ~VirtualTime() = default;
  virtual std::uint64_t nowMicros() const = 0;
  // Lets the time run on to `dueMicros` at least.
  virtual void runTo(std::uint64_t dueMicros) = 0;
};

}  // namespace tevcli
