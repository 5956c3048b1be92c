/*
 * Gives play two clocks that count microseconds and wait for a due time. One measures from its own
 * construction and sleeps in short slices, so that a signal ends the wait; the other reads the
 * simulated world's time and waits through Sleep.
 */
#include "playback/play_clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/sim/sim_world.h"
#include "playback/interrupt.h"

namespace tevcli {
namespace {

// How long a real wait goes without looking for Ctrl-C.
constexpr std::uint64_t kLongestRealSleepMicros = 20000;

std::uint64_t SteadyNanos() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

RealClock::RealClock() : startNanos_(SteadyNanos()) {}

std::uint64_t RealClock::nowMicros() const { return (SteadyNanos() - startNanos_) / 1000; }

void RealClock::waitUntil(std::uint64_t dueMicros) {
  for (;;) {
    const std::uint64_t now = nowMicros();
    if (now >= dueMicros || CatchInterrupt::interrupted()) return;
    // With 50 ms to go this sleeps 20, 20 and about 10 ms, looking for a signal before each.
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::min(dueMicros - now, kLongestRealSleepMicros)));
  }
}

std::uint64_t VirtualClock::nowMicros() const { return tevsim::world().now(); }

void VirtualClock::waitUntil(std::uint64_t dueMicros) {
  const std::uint64_t now = nowMicros();
  // A due time already past must stop here: the unsigned subtraction below would wrap round.
  if (now >= dueMicros) return;
  // Sleep counts in milliseconds: rounded up, so that no frame goes early.
  Sleep(static_cast<DWORD>((dueMicros - now + 999) / 1000));
}

}  // namespace tevcli
