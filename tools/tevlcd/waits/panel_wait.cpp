/*
 * Turns the wait for a missing panel into one bounded waitUntil() call.
 */
#include "waits/panel_wait.h"

namespace tevcli {

Wake WaitForPanel(SignalWaits& signals) {
  const std::uint64_t bound = signals.hearsPanels() ? kPanelHeardMicros : kPanelLookMicros;
  return signals.waitUntil(signals.nowMicros() + bound);
}

}  // namespace tevcli
