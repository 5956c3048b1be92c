// The dashboard: a theme drawn with live sensor values and sent over a
// stream to the panel, frame after frame, until stopped. It follows the
// panel through unplug and replug and through the machine's sleep, reloads
// its theme on request or when its files change, and sends no frame that is
// the same as the one before.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dashboard/theme.h"
#include "panel/capability.h"
#include "panel/panel_library.h"
#include "sensors/sensor_gatherer.h"
#include "waits/waits.h"

namespace tevcli {

struct DashboardRun {
  const PanelLibrary& library;
  SensorGatherer& sensors;
  Waits& waits;
  // The theme, read again on a reload; throws ToolError for a broken one.
  std::function<Theme()> loadTheme;
  int index = 0;      // TEVLCD_ALL_PANELS: every panel
  bool once = false;  // one frame, then return
  bool realPanels = true;
  std::ostream& out;  // the closing line
  std::ostream& log;  // what happens on the way: panel gone, back, theme reloaded, warnings
  // Called after every frame sent: a simulated session keeps its records
  // bounded and writes what the panels show.
  std::function<void(std::uint64_t framesSent)> afterFrame;
  // The file of fixed values drawn in place of the machine's, when one is:
  // a sensor the theme names that it lacks is missing from it.
  std::string valuesFile;
  // --rotate: wins over the theme's, which wins over the panel's settings.
  std::optional<int> rotate;
  // --brightness, percent: wins over the theme's.
  std::optional<double> brightness;
  // Told of every theme read, at the start and on a reload: a watch on the
  // theme's files follows it.
  std::function<void(const Theme&)> themeRead;
  // After a sleep: makes the library take every panel as new, so that each
  // gets its start-up sequence when its stream opens again. Without it the
  // streams are only opened anew.
  std::function<void()> forgetPanels;
};

struct DashboardTotals {
  std::uint64_t framesSent = 0;
  std::uint64_t framesDrawn = 0;
  // The same as the last one sent, found from what they are drawn from or
  // from their pixels: not sent.
  std::uint64_t framesUnchanged = 0;
};

// Runs until a stop (once: until one frame is sent, or a stop comes first). `capabilities`
// receives the panels last read. Throws ToolError when the theme cannot be
// read at the start, and with `once` when no panel takes the frame.
DashboardTotals RunDashboard(const DashboardRun& run, std::vector<PanelCapability>& capabilities);

}  // namespace tevcli
