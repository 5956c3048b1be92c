// The simulated world's virtual time, for the waits of a run on simulated
// panels: nothing sleeps, the world's clock runs on.
#pragma once

#include <cstdint>

#include "waits/virtual_time.h"

namespace tevcli {

class WorldTime : public VirtualTime {
 public:
  std::uint64_t nowMicros() const override;
  // Through the same pause the library makes, so that the world moves on as
  // it does for the library's own waits.
  void runTo(std::uint64_t dueMicros) override;
};

}  // namespace tevcli
