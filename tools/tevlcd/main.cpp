// tevlcd: the command-line host of the panel library.
#include <exception>
#include <iostream>
#include <optional>

#include "command_line.h"
#include "commands.h"
#include "panel_library.h"
#include "simulated_session.h"
#include "simulation_report.h"
#include "tool_error.h"

namespace {

// Runs one command from its input to the final report. The input is read before any library is
// loaded, so an error there leaves nothing to unload.
int Run(const tevcli::Options& options) {
  const tevcli::CommandInput input = tevcli::ReadCommandInput(options);
  // Declared outside the block below, so that the session exists before the library is loaded and
  // is still there for the report after it is unloaded.
  std::optional<tevcli::SimulatedSession> session;
  if (options.simulated()) session.emplace(options.simulatedPanels);
  // A library named in the options wins, even when panels are simulated.
  const std::string path = !options.library.empty() ? options.library
                           : options.simulated()    ? tevcli::SimulatedLibraryPath()
                                                    : tevcli::RealLibraryPath();
  std::vector<tevcli::PanelCapability> capabilities;
  {
    tevcli::PanelLibrary library(path);
    tevcli::RunCommand(options, input, library, capabilities, std::cout);
    // Unloading runs the library's teardown, which belongs in the account.
    library.unload();
  }
  if (session) tevcli::ReportSimulation(options, *session, capabilities, std::cout, std::cerr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tevcli::Options options;
  // A status ends the program here with that exit code, before anything is loaded.
  if (const auto status = tevcli::ParseCommandLine(argc, argv, options)) return *status;
  try {
    return Run(options);
  } catch (const tevcli::ToolError& error) {
    std::cerr << "tevlcd: " << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "tevlcd: " << error.what() << "\n";
    return 1;
  }
}
