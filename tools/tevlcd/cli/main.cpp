// tevlcd: the command-line host of the panel library.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <optional>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/tool_error.h"
#include "panel/panel_library.h"
#include "playback/play.h"
#include "playback/play_clock.h"
#include "simulation/simulated_session.h"
#include "simulation/simulation_report.h"

namespace {

// A simulated play keeps this many frames of records at most; the rest is
// folded into the session's totals.
constexpr std::uint64_t kFramesBetweenFolds = 64;

int Play(const tevcli::Options& options, const tevcli::CommandInput& input,
         const tevcli::PanelLibrary& library, tevcli::SimulatedSession* session,
         std::vector<tevcli::PanelCapability>& capabilities) {
  tevcli::RealClock realClock;
  tevcli::VirtualClock virtualClock;
  // The hex trace and the capture need every record; without them a long
  // play keeps only totals.
  const bool foldRecords = session != nullptr && options.trace.empty() && options.pcap.empty();
  const tevcli::PlayEnvironment environment{
      session ? static_cast<tevcli::PlayClock&>(virtualClock) : realClock,
      [session, foldRecords](std::uint64_t framesSent) {
        if (foldRecords && framesSent % kFramesBetweenFolds == 0) session->foldRecords();
      },
      std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
  return tevcli::RunPlay(options, input.animation ? &*input.animation : nullptr, library,
                         capabilities, environment);
}

int Run(const tevcli::Options& options) {
  const tevcli::CommandInput input = tevcli::ReadCommandInput(options);
  tevcli::CheckReportFiles(options);
  std::optional<tevcli::SimulatedSession> session;
  if (options.simulated()) session.emplace(options.simulatedPanels);
  const std::string path = !options.library.empty() ? options.library
                           : options.simulated()    ? tevcli::SimulatedLibraryPath()
                                                    : tevcli::RealLibraryPath();
  std::vector<tevcli::PanelCapability> capabilities;
  int status = 0;
  {
    tevcli::PanelLibrary library(path);
    if (options.verb == tevcli::Verb::Play) {
      status = Play(options, input, library, session ? &*session : nullptr, capabilities);
    } else {
      tevcli::RunCommand(options, input, library, capabilities, std::cout, std::cerr);
    }
    // Unloading runs the library's teardown, which belongs in the account.
    library.unload();
  }
  if (session) tevcli::ReportSimulation(options, *session, capabilities, std::cerr);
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
