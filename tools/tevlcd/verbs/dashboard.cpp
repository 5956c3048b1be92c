// tevlcd dashboard: a theme drawn with live sensor values on the panel, frame
// after frame, until SIGTERM or SIGINT (SIGHUP reloads the theme).
#include <iostream>
#include <memory>
#include <string>

#include "dashboard/dashboard.h"
#include "dashboard/renderer.h"
#include "dashboard/theme_files.h"
#include "floor/panel_name.h"
#include "panel/panel_watch.h"
#include "sensors/sensor_gatherer.h"
#include "sensors/sensor_sources.h"
#include "verbs/framing_options.h"
#include "verbs/panel_run.h"
#include "verbs/verb.h"
#include "waits/signal_waits.h"

namespace tevcli {
namespace {

struct DashboardOptions {
  std::string theme;       // a file or a theme's name; empty: the built-in default
  bool once = false;       // one frame, then exit
  std::string valuesFile;  // fixed sensor values and time instead of the machine's
  std::string rotate;      // empty: the theme's, or the panel's settings
};

void AddOptions(CLI::App& verb, DashboardOptions& options) {
  verb.add_option("THEME", options.theme,
                  "A theme file, or the name of one in $XDG_CONFIG_HOME/tevlcd, /etc/tevlcd or "
                  "the installed themes; without it, the built-in default")
      ->type_name("THEME");
  verb.add_flag("--once", options.once, "Draw and send one frame, then exit");
  verb.add_option("--values", options.valuesFile,
                  "Draw these fixed sensor values and this time instead of the machine's (a "
                  "TOML file), to preview a theme")
      ->type_name("FILE");
  AddRotateOption(verb, options.rotate, "the theme's canvas", "the theme's rotate, else ");
}

// How long the first frame of a running dashboard waits for the sources'
// first values: the system's loads and rates take a quarter of a second.
constexpr std::uint64_t kFirstValuesMicros = 1000000;

std::string FramesText(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

// Finds the theme, reads it and runs the dashboard until a stop signal (with
// --once: for one frame). Throws ToolError for a theme that cannot be found
// or read, and with --once when no panel takes the frame.
int RunDashboardVerb(const ToolOptions& tool, const DashboardOptions& options, PanelRun& panels,
                     SignalWaits& signals) {
  const std::string path = FindTheme(options.theme);
  // Fixed values and a single frame are gathered at the frame, so that the
  // same values make the same frame; a running dashboard reads the
  // machine's sources off its draw loop, and gives them a moment to answer
  // before its first frame.
  const Gathering gathering =
      options.once || !options.valuesFile.empty() ? Gathering::EachFrame : Gathering::Background;
  SourceSettings settings;
  settings.valuesFile = options.valuesFile;
  SensorGatherer sensors(OpenSensorSources(settings), gathering);
  sensors.awaitFirstValues(kFirstValuesMicros);
  const DashboardRun run{panels.library,
                         sensors,
                         signals,
                         [path] { return LoadThemeFile(path); },
                         tool.index,
                         options.once,
                         !tool.simulated(),
                         std::cout,
                         std::cerr,
                         AfterEachFrame(panels.session),
                         options.valuesFile,
                         RotationGiven(options.rotate),
                         tool.brightness};
  // Real panels are heard coming and going, where udev can be listened to;
  // otherwise the dashboard looks for them at its own pace.
  if (!tool.simulated() && !options.once) signals.hearPanels(std::make_unique<PanelWatch>());
  DashboardTotals totals;
  {
    // After the dashboard and its renderer are gone, however it ended.
    struct FontsReleased {
      ~FontsReleased() { ReleaseFonts(); }
    } fontsReleased;
    totals = RunDashboard(run, panels.capabilities);
  }
  const std::string where = PanelName(tool.index);
  // A signal may have ended --once before its frame went out.
  if (options.once && totals.framesSent > 0) {
    std::cout << "sent 1 frame to " << where << "\n";
    return 0;
  }
  std::cout << "stopped by " << signals.stoppedBy() << " after " << FramesText(totals.framesSent)
            << " sent to " << where << " (" << FramesText(totals.framesUnchanged)
            << " unchanged, not sent)\n";
  return 0;
}

int Run(const ToolOptions& tool, const DashboardOptions& options) {
  RotationGiven(options.rotate);  // a wrong value touches nothing
  // Before the library, which may start threads: they must have the
  // signals blocked too.
  SignalWaits signals;
  return RunOnPanels(
      tool, [&](PanelRun& panels) { return RunDashboardVerb(tool, options, panels, signals); });
}

}  // namespace

extern const VerbRow kDashboardVerb{
    "dashboard",
    "Show live system information on the panel, drawn by a theme, until stopped (SIGTERM or "
    "Ctrl-C; SIGHUP reloads the theme)",
    Bind<DashboardOptions, AddOptions, Run>};

}  // namespace tevcli
