/*
 * Adds up events into one PanelTraffic per panel id and prints the sums with the run's virtual
 * time. Since add() only increments, it can be called once for each stretch of a run. The size of
 * panels, set at construction, decides which ids count and how many panel lines are printed.
 */
#include "simulation/traffic_account.h"

#include <cstdio>
#include <string>

namespace tevcli {
namespace {

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Whole-number division keeps every microsecond: 12045 splits into 12 and 45, and the padding
// makes that "12.045 ms", not "12.45 ms".
std::string Milliseconds(std::uint64_t micros) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu ms", static_cast<unsigned long long>(micros / 1000),
                static_cast<unsigned long long>(micros % 1000));
  return text;
}

}  // namespace

void TrafficTotals::add(const std::vector<UsbEvent>& traffic) {
  for (const UsbEvent& event : traffic) {
    // An id outside the panels is skipped, so it neither indexes past the vector nor shows in the
    // sums.
    if (event.panel < 0 || event.panel >= static_cast<int>(panels.size())) continue;
    PanelTraffic& t = panels[event.panel];
    switch (event.kind) {
      case UsbEvent::Kind::HidOut:
        ++t.reportsOut;
        t.reportBytes += event.bytes.size();
        break;
      case UsbEvent::Kind::HidIn:
        ++t.reportsIn;
        t.reportBytes += event.bytes.size();
        break;
      case UsbEvent::Kind::BulkOut:
        ++t.frames;
        t.frameBytes += event.bytes.size();
        break;
    }
  }
}

void PrintTrafficAccount(const TrafficTotals& totals, std::uint64_t virtualMicros,
                         std::ostream& out) {
  out << "simulated traffic:\n";
  for (std::size_t panel = 0; panel < totals.panels.size(); ++panel) {
    const PanelTraffic& t = totals.panels[panel];
    out << "  panel " << panel << ": HID reports " << t.reportsOut << " out, " << t.reportsIn
        << " in (" << t.reportBytes << " bytes); bulk " << Plural(t.frames, "frame", "frames")
        << " (" << t.frameBytes << " bytes)\n";
  }
  out << "  virtual time " << Milliseconds(virtualMicros) << "\n";
}

}  // namespace tevcli
