// The `dashboard` verb.
#pragma once

#include <ostream>
#include <vector>

#include "cli/command_line.h"
#include "panel/capability.h"
#include "panel/panel_library.h"
#include "simulation/simulated_session.h"
#include "waits/signal_waits.h"

namespace tevcli {

// Finds the theme, reads it and runs the dashboard on options.index until a
// stop signal (with --once: for one frame); `session` is the simulated world's
// when there is one. Throws ToolError for a theme that cannot be found or
// read, and with --once when no panel takes the frame.
void RunDashboardVerb(const Options& options, const PanelLibrary& library, ServiceSignals& signals,
                      SimulatedSession* session, std::vector<PanelCapability>& capabilities,
                      std::ostream& out, std::ostream& log);

}  // namespace tevcli
