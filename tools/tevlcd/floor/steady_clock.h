// The machine's steady clock, which the waits and the sensors' rates run on.
#pragma once

#include <cstdint>

namespace tevcli {

// Microseconds on the steady clock.
std::uint64_t SteadyMicros();

}  // namespace tevcli
