/*
 * Reads the standard steady clock, which never runs backwards, so subtracting two readings gives
 * the time between them.
 */
#include "floor/steady_clock.h"

#include <chrono>

namespace tevcli {

std::uint64_t SteadyMicros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace tevcli
