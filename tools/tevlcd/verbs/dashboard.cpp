// tevlcd dashboard: a theme drawn with live sensor values on the panel, frame
// after frame, until SIGTERM or SIGINT (SIGHUP reloads the theme).
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "dashboard/dashboard.h"
#include "dashboard/renderer.h"
#include "dashboard/theme_files.h"
#include "floor/panel_name.h"
#include "panel/panel_watch.h"
#include "sensors/sensor_gatherer.h"
#include "sensors/sensor_sources.h"
#include "simulation/panel_pictures.h"
#include "verbs/framing_options.h"
#include "verbs/panel_run.h"
#include "verbs/verb.h"
#include "waits/file_watch.h"
#include "waits/signal_waits.h"
#include "waits/sleep_watch.h"

namespace tevcli {
namespace {

struct DashboardOptions {
  std::string theme;           // a file or a theme's name; empty: the built-in default
  bool once = false;           // one frame, then exit
  std::string valuesFile;      // fixed sensor values and time instead of the machine's
  std::string rotate;          // empty: the theme's, or the panel's settings
  bool allowCommands = false;  // a theme from anywhere may run its commands
  bool watch = false;          // draw again when the theme's files change
  bool verbose = false;        // say what the service cannot listen to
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
  verb.add_flag("--allow-commands", options.allowCommands,
                "Let a theme from outside $XDG_CONFIG_HOME/tevlcd and /etc/tevlcd run the "
                "commands its sources name");
  verb.add_flag("--watch", options.watch,
                "Read the theme again and draw at once whenever its file or a picture it uses "
                "changes, for editing a theme")
      ->excludes("--once");
  verb.add_flag("--verbose", options.verbose,
                "Say on standard error what the dashboard cannot listen to (the system bus, "
                "for the machine's sleep and resume)");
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
  // A theme found by its name is looked for again on each reload, so that
  // one created meanwhile earlier on the path is taken; a file stays that file.
  const bool searched = !NamesAThemeFile(options.theme);
  std::string path = FindTheme(options.theme);
  // Fixed values and a single frame are gathered at the frame, so that the
  // same values make the same frame; a running dashboard reads the
  // machine's sources off its draw loop, and gives them a moment to answer
  // before its first frame.
  const Gathering gathering =
      options.once || !options.valuesFile.empty() ? Gathering::EachFrame : Gathering::Background;
  // The theme is read before the sources, since it names some of its own;
  // fixed values stand in for those too, so that no command runs then.
  const auto checked = [&options, &path] {
    Theme theme = LoadThemeFile(path);
    if (options.valuesFile.empty()) RequireCommandsAllowed(theme, path, options.allowCommands);
    return theme;
  };
  auto first = std::make_shared<std::optional<Theme>>(checked());
  SourceSettings settings;
  settings.valuesFile = options.valuesFile;
  settings.userSources = (*first)->sources;
  settings.log = &std::cerr;
  SensorGatherer sensors(OpenSensorSources(settings), gathering);
  sensors.awaitFirstValues(kFirstValuesMicros);
  // A reload whose theme has other sources of its own gathers from those.
  const auto loadTheme = [first, checked, &settings, &sensors, &path, searched, &options] {
    if (*first) {
      Theme theme = std::move(**first);
      first->reset();
      return theme;
    }
    if (searched) path = FindTheme(options.theme);
    Theme theme = checked();
    if (theme.sources != settings.userSources) {
      settings.userSources = theme.sources;
      sensors.restart(OpenSensorSources(settings));
    }
    return theme;
  };
  // A running dashboard on simulated panels writes their pictures at every
  // frame, for a live preview.
  const auto afterFrame = options.once ? AfterEachFrame(panels.session)
                                       : AfterEachFrameShown(panels.session, panels.capabilities,
                                                             tool.files.outDir, std::cerr);
  FileWatch* watch = nullptr;
  if (options.watch) {
    auto made = std::make_unique<FileWatch>();
    watch = made.get();
    signals.hear(std::move(made));
  }
  const auto themeRead = [watch, &path](const Theme& theme) {
    if (watch == nullptr) return;
    std::vector<std::string> files = theme.pictureFiles;
    if (!path.empty()) files.push_back(path);  // "": the built-in default, which has no file
    for (const std::string& folder : watch->follow(files))
      std::cerr << "tevlcd: cannot watch " << folder << "\n";
  };
  const auto forgetPanels = [&panels] { panels.library.reload(); };
  const DashboardRun run{panels.library,
                         sensors,
                         signals,
                         loadTheme,
                         tool.index,
                         options.once,
                         !tool.simulated(),
                         std::cout,
                         std::cerr,
                         afterFrame,
                         options.valuesFile,
                         RotationGiven(options.rotate),
                         tool.brightness,
                         themeRead,
                         forgetPanels};
  if (!options.once) {
    // Real panels are heard coming and going, where udev can be listened to;
    // otherwise the dashboard looks for them at its own pace.
    if (!tool.simulated()) signals.hearPanels(std::make_unique<PanelWatch>());
    // The machine's sleep, where the system bus can be listened to.
    auto sleep = std::make_unique<SleepWatch>();
    if (!sleep->listening() && options.verbose) {
      std::cerr << "tevlcd: " << sleep->failure() << "; panels are not opened anew after a sleep\n";
    }
    signals.hear(std::move(sleep));
  }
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
