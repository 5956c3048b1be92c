// A short account of the simulated traffic: per panel the HID reports each
// way and the frames, with their bytes, and the virtual time the run took.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "simulation/usb_traffic.h"

namespace tevcli {

struct PanelTraffic {
  int reportsOut = 0;
  int reportsIn = 0;
  std::uint64_t reportBytes = 0;
  int frames = 0;
  std::uint64_t frameBytes = 0;
};

// Totals by panel id, added up over the stretches of a run's traffic.
struct TrafficTotals {
  std::vector<PanelTraffic> panels;

  explicit TrafficTotals(int panelCount) : panels(panelCount) {}
  void add(const std::vector<UsbEvent>& traffic);
};

void PrintTrafficAccount(const TrafficTotals& totals, std::uint64_t virtualMicros,
                         std::ostream& out);

}  // namespace tevcli
