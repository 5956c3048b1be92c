/*
 * Sums a list of USB events into one row per panel and prints the rows, followed by the virtual
 * run time. One pass fills a table indexed by panel number, and a second prints it in panel order,
 * so a panel without events still gets a row of zeros.
 */
#include "traffic_account.h"

#include <cstdio>
#include <string>

namespace tevcli {
namespace {

// Both report directions add to reportBytes; bulk frames are summed apart in frameBytes.
struct PanelTotals {
  int reportsOut = 0;
  int reportsIn = 0;
  std::uint64_t reportBytes = 0;
  int frames = 0;
  std::uint64_t frameBytes = 0;
};

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Milliseconds(std::uint64_t micros) {
  char text[32];
  // Integer division keeps this exact, and %03 pads the remainder: 12005 micros gives "12.005 ms",
  // not "12.5 ms".
  std::snprintf(text, sizeof text, "%llu.%03llu ms", static_cast<unsigned long long>(micros / 1000),
                static_cast<unsigned long long>(micros % 1000));
  return text;
}

}  // namespace

void PrintTrafficAccount(const std::vector<UsbEvent>& traffic, int panelCount,
                         std::uint64_t virtualMicros, std::ostream& out) {
  std::vector<PanelTotals> totals(panelCount);
  for (const UsbEvent& event : traffic) {
    // Guards the index below; events with a panel number outside 0 to panelCount - 1 count in no
    // row.
    if (event.panel < 0 || event.panel >= panelCount) continue;
    PanelTotals& t = totals[event.panel];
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
  out << "simulated traffic:\n";
  for (int panel = 0; panel < panelCount; ++panel) {
    const PanelTotals& t = totals[panel];
    out << "  panel " << panel << ": HID reports " << t.reportsOut << " out, " << t.reportsIn
        << " in (" << t.reportBytes << " bytes); bulk " << Plural(t.frames, "frame", "frames")
        << " (" << t.frameBytes << " bytes)\n";
  }
  out << "  virtual time " << Milliseconds(virtualMicros) << "\n";
}

}  // namespace tevcli
