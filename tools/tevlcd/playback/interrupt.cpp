/*
 * Turns the caught signals into a flag that the run polls. The constructor clears the flag and
 * swaps the handlers in, the destructor swaps the old ones back, and the static queries read the
 * flag, which keeps its value after the object is gone.
 */
#include "playback/interrupt.h"

#include <signal.h>

#include <csignal>

namespace tevcli {
namespace {

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t caughtSignal = 0;
// In the order of kCaught. Shared by all instances, so their lifetimes must not overlap, or the
// handlers saved first are overwritten.
struct sigaction previous[sizeof kCaught / sizeof kCaught[0]];

extern "C" void OnInterrupt(int number) {
  if (caughtSignal == 0) caughtSignal = number;
}

}  // namespace

CatchInterrupt::CatchInterrupt() {
  // Cleared before the handlers go in, so that a signal arriving during installation is kept.
  caughtSignal = 0;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read from a pipe returns at the signal, so that play
  // stops even while it waits for frames.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i) {
    sigaction(kCaught[i], &action, &previous[i]);
  }
}

CatchInterrupt::~CatchInterrupt() {
  for (std::size_t i = 0; i < sizeof kCaught / sizeof kCaught[0]; ++i) {
    sigaction(kCaught[i], &previous[i], nullptr);
  }
}

bool CatchInterrupt::interrupted() { return caughtSignal != 0; }

const char* CatchInterrupt::signalName() {
  return caughtSignal == SIGINT ? "Ctrl-C" : signalSymbol();
}

const char* CatchInterrupt::signalSymbol() {
  switch (caughtSignal) {
    case 0:
      return nullptr;
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace tevcli
