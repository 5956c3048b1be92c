// The tool's own options, which go with every verb: the library, the panels,
// how results are written, and what a run on simulated panels leaves.
#pragma once

#include <optional>
#include <string>

#include "simulation/simulation_report.h"
#include "tevlcd.h"

namespace tevcli {

// No more simulated panels than the library can keep.
constexpr int kMaxSimulatedPanels = TEVLCD_MAX_PANELS;

struct ToolOptions {
  std::string library;       // empty: the default for real or simulated panels
  int simulatedPanels = -1;  // -1: real panels
  int index = 0;             // TEVLCD_ALL_PANELS with --all
  bool json = false;
  std::optional<double> brightness;  // --brightness, percent: every frame sent is scaled by it
  SimulationFiles files;             // --out, --trace, --trace-full, --pcap

  bool simulated() const { return simulatedPanels >= 0; }
  bool allPanels() const { return index == TEVLCD_ALL_PANELS; }
};

}  // namespace tevcli
