#include "playback/interrupt.h"

#include <signal.h>

#include <csignal>

namespace tevcli {
namespace {

volatile std::sig_atomic_t interruptedFlag = 0;
struct sigaction previous;

extern "C" void OnInterrupt(int) { interruptedFlag = 1; }

}  // namespace

CatchInterrupt::CatchInterrupt() {
  interruptedFlag = 0;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);
}

CatchInterrupt::~CatchInterrupt() { sigaction(SIGINT, &previous, nullptr); }

bool CatchInterrupt::interrupted() { return interruptedFlag != 0; }

}  // namespace tevcli
