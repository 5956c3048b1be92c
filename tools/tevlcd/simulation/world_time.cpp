#include "simulation/world_time.h"

#include "platform/platform.h"
#include "platform/sim/sim_world.h"

namespace tevcli {

std::uint64_t WorldTime::nowMicros() const { return tevsim::world().now(); }

void WorldTime::runTo(std::uint64_t dueMicros) {
  const std::uint64_t now = nowMicros();
  if (now >= dueMicros) return;
  // Sleep counts in milliseconds: rounded up, so that no frame goes early.
  Sleep(static_cast<DWORD>((dueMicros - now + 999) / 1000));
}

}  // namespace tevcli
