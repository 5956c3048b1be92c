// What the verbs that drive panels run in: the library loaded, over real
// panels or a simulated world, and after the run the simulated world's
// report.
#pragma once

#include <functional>
#include <vector>

#include "panel/capability.h"
#include "panel/panel_library.h"
#include "simulation/simulated_session.h"
#include "verbs/tool_options.h"

namespace tevcli {

struct PanelRun {
  PanelLibrary& library;      // the dashboard loads it again after a sleep
  SimulatedSession* session;  // null on real panels
  // The panels of the capability document, as the verb last read it; a
  // simulated run writes their pictures from it.
  std::vector<PanelCapability>& capabilities;
};

// Opens the simulated run's trace and capture (a file that cannot be written
// stops the run before any frame), attaches the simulated panels, loads the
// library, runs `verb` on it and unloads it again (its teardown belongs in
// the account), then reports the simulated run. Returns what `verb` returns.
int RunOnPanels(const ToolOptions& tool, const std::function<int(PanelRun& run)>& verb);

}  // namespace tevcli
