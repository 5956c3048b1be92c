#include "dashboard/dashboard_verb.h"

#include <memory>

#include "dashboard/dashboard.h"
#include "dashboard/renderer.h"
#include "dashboard/theme_files.h"
#include "panel/panel_watch.h"

namespace tevcli {
namespace {

std::string FramesText(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

}  // namespace

void RunDashboardVerb(const Options& options, const PanelLibrary& library, ServiceSignals& signals,
                      SimulatedSession* session, std::vector<PanelCapability>& capabilities,
                      std::ostream& out, std::ostream& log) {
  const std::string path = FindTheme(options.theme);
  std::unique_ptr<SensorSource> sensors;
  if (options.valuesFile.empty()) {
    auto machine = std::make_unique<MachineSensors>();
    // The first frame's loads and rates then span a quarter of a second.
    machine->read();
    machine->settle();
    sensors = std::move(machine);
  } else {
    sensors = std::make_unique<FixedSensors>(FixedSensors::FromFile(options.valuesFile));
  }
  // Each frame's records are handed on as it goes out: a long run on
  // simulated panels keeps only the totals and the last frame.
  const DashboardRun run{library,
                         *sensors,
                         signals,
                         [path] { return LoadThemeFile(path); },
                         options.index,
                         options.once,
                         !options.simulated(),
                         out,
                         log,
                         [session](std::uint64_t) {
                           if (session != nullptr) session->foldRecords();
                         }};
  // Real panels are heard coming and going, where udev can be listened to;
  // otherwise the dashboard looks for them at its own pace.
  if (!options.simulated() && !options.once) signals.hearPanels(std::make_unique<PanelWatch>());
  DashboardTotals totals;
  {
    // After the dashboard and its renderer are gone, however it ended.
    struct FontsReleased {
      ~FontsReleased() { ReleaseFonts(); }
    } fontsReleased;
    totals = RunDashboard(run, capabilities);
  }
  const std::string where =
      options.index == TEVLCD_ALL_PANELS ? "every panel" : "panel " + std::to_string(options.index);
  // A signal may have ended --once before its frame went out.
  if (options.once && totals.framesSent > 0) {
    out << "sent 1 frame to " << where << "\n";
    return;
  }
  out << "stopped by " << signals.stoppedBy() << " after " << FramesText(totals.framesSent)
      << " sent to " << where << " (" << FramesText(totals.framesUnchanged)
      << " unchanged, not sent)\n";
}

}  // namespace tevcli
