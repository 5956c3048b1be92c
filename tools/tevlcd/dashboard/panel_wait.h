// Waiting for a panel that has gone: the one place that decides how.
#pragma once

#include <cstdint>

#include "dashboard/service_wait.h"

namespace tevcli {

// How often the dashboard looks for panels that are not there: while it
// waits for its panel, and, with every panel, for one that went while others
// stayed.
constexpr std::uint64_t kPanelLookMicros = 1000000;

// Returns after kPanelLookMicros, or at once on a stop or reload signal; the
// dashboard then looks for the panel again. (A udev monitor could wake it on
// the replug itself instead.)
Wake WaitForPanel(ServiceSignals& signals);

}  // namespace tevcli
