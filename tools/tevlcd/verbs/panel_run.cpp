/*
 * Wraps a verb in the lifetime of a loaded library and, in a simulated run, of a session that
 * passes its messages and traffic to the report.
 */
#include "verbs/panel_run.h"

#include <iostream>
#include <optional>
#include <string>

#include "simulation/simulation_report.h"

namespace tevcli {

int RunOnPanels(const ToolOptions& tool, const std::function<int(PanelRun& run)>& verb) {
  // Declared before the session, whose callback holds a reference to it, so it is destroyed after
  // the session.
  std::optional<SimulationReport> report;
  if (tool.simulated()) report.emplace(tool.files, std::cerr);
  std::optional<SimulatedSession> session;
  if (tool.simulated()) {
    session.emplace(tool.simulatedPanels, [&report](const std::vector<std::string>& messages,
                                                    const std::vector<UsbEvent>& traffic) {
      report->record(messages, traffic);
    });
  }
  const std::string path = !tool.library.empty() ? tool.library
                           : tool.simulated()    ? SimulatedLibraryPath()
                                                 : RealLibraryPath();
  std::vector<PanelCapability> capabilities;
  int status = 0;
  {
    PanelLibrary library(path);
    PanelRun run{library, session ? &*session : nullptr, capabilities};
    // If the verb throws, the unload call below and the report's finish are both skipped.
    status = verb(run);
    library.unload();
  }
  if (session) report->finish(*session, capabilities);
  return status;
}

}  // namespace tevcli
