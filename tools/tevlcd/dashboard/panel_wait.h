// Waiting for a panel that has gone: the one place that decides how.
#pragma once

#include "dashboard/service_wait.h"

namespace tevcli {

// Returns after about a second, or at once on a stop or reload signal; the
// dashboard then looks for the panel again. (A udev monitor's descriptor
// could be waited on beside the signals here, to wake on the replug itself.)
Wake WaitForPanel(ServiceSignals& signals);

}  // namespace tevcli
