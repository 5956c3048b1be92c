// What the tool says after a run on simulated panels, all of it on standard
// error (`err`), since standard output carries the verb's result alone: the
// library's debug output, the hex trace when asked for (to its own file
// unless that is "-"), the traffic account, the pictures the panels display,
// and the capture file when asked for.
#pragma once

#include <ostream>
#include <vector>

#include "cli/command_line.h"
#include "panel/capability.h"
#include "simulation/simulated_session.h"

namespace tevcli {

// Before the run: throws ToolError, naming the file and the reason, when the
// trace or the capture cannot be written, so that no frame goes out first.
void CheckReportFiles(const Options& options);

void ReportSimulation(const Options& options, const SimulatedSession& session,
                      const std::vector<PanelCapability>& capabilities, std::ostream& err);

}  // namespace tevcli
