/*
 * Reports on a simulated session: debug messages go to their own stream, while the optional hex
 * trace, the account and the picture step share the main one, in that order.
 */
#include "simulation_report.h"

#include "hex_trace.h"
#include "panel_pictures.h"
#include "pcap_writer.h"
#include "traffic_account.h"

namespace tevcli {

void ReportSimulation(const Options& options, const SimulatedSession& session,
                      const std::vector<PanelCapability>& capabilities, std::ostream& out,
                      std::ostream& debug) {
  for (const std::string& message : session.debugMessages()) debug << message;
  const std::vector<UsbEvent> traffic = session.traffic();
  if (options.trace) PrintHexTrace(traffic, out);
  PrintTrafficAccount(session.totals(), session.virtualMicros(), out);
  WritePanelPictures(session.lastFrames(), capabilities, options.outDir, out);
  // An empty path skips both the capture and its confirmation line.
  if (!options.pcap.empty()) {
    WritePcap(traffic, options.pcap);
    out << "capture written to " << options.pcap << "\n";
  }
}

}  // namespace tevcli
