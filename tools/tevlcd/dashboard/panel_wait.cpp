/*
 * Makes the wait for a panel one waitUntil with its deadline kPanelLookMicros from now.
 */
#include "dashboard/panel_wait.h"

namespace tevcli {

Wake WaitForPanel(ServiceSignals& signals) {
  return signals.waitUntil(signals.nowMicros() + kPanelLookMicros);
}

}  // namespace tevcli
