// tevlcd: the command-line host of the panel library.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <optional>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/tool_error.h"
#include "dashboard/dashboard_verb.h"
#include "dashboard/service_wait.h"
#include "panel/panel_library.h"
#include "playback/play.h"
#include "playback/play_clock.h"
#include "sensors/sensors_verb.h"
#include "simulation/simulated_session.h"
#include "simulation/simulation_report.h"

namespace {

int Play(const tevcli::Options& options, const tevcli::CommandInput& input,
         const tevcli::PanelLibrary& library, tevcli::SimulatedSession* session,
         std::vector<tevcli::PanelCapability>& capabilities) {
  tevcli::RealClock realClock;
  tevcli::VirtualClock virtualClock;
  // Each frame's records are handed on as soon as it has gone out, so a play
  // of any length keeps no more than one frame's records.
  const tevcli::PlayEnvironment environment{
      session ? static_cast<tevcli::PlayClock&>(virtualClock) : realClock,
      [session](std::uint64_t) {
        if (session != nullptr) session->foldRecords();
      },
      std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
  return tevcli::RunPlay(options, input.animation ? &*input.animation : nullptr, library,
                         capabilities, environment);
}

int Run(const tevcli::Options& options) {
  // The sensors are the machine's own: no panel, no library.
  if (options.verb == tevcli::Verb::Sensors) {
    tevcli::RunSensorsVerb(options.json, std::cout);
    return 0;
  }
  const tevcli::CommandInput input = tevcli::ReadCommandInput(options);
  // Before any frame: a trace or a capture that cannot be written stops the run.
  std::optional<tevcli::SimulationReport> report;
  if (options.simulated()) report.emplace(options, std::cerr);
  // Before the library, which may start threads: they must have the
  // dashboard's signals blocked too.
  std::optional<tevcli::ServiceSignals> signals;
  if (options.verb == tevcli::Verb::Dashboard) signals.emplace();
  std::optional<tevcli::SimulatedSession> session;
  if (options.simulated()) {
    session.emplace(options.simulatedPanels,
                    [&report](const std::vector<std::string>& messages,
                              const std::vector<tevcli::UsbEvent>& traffic) {
                      report->record(messages, traffic);
                    });
  }
  const std::string path = !options.library.empty() ? options.library
                           : options.simulated()    ? tevcli::SimulatedLibraryPath()
                                                    : tevcli::RealLibraryPath();
  std::vector<tevcli::PanelCapability> capabilities;
  int status = 0;
  {
    tevcli::PanelLibrary library(path);
    if (options.verb == tevcli::Verb::Play) {
      status = Play(options, input, library, session ? &*session : nullptr, capabilities);
    } else if (options.verb == tevcli::Verb::Dashboard) {
      tevcli::RunDashboardVerb(options, library, *signals, session ? &*session : nullptr,
                               capabilities, std::cout, std::cerr);
    } else {
      tevcli::RunCommand(options, input, library, capabilities, std::cout, std::cerr);
    }
    // Unloading runs the library's teardown, which belongs in the account.
    library.unload();
  }
  if (session) report->finish(*session, capabilities);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  tevcli::Options options;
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
