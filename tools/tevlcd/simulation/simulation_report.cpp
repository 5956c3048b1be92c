#include "simulation/simulation_report.h"

#include "simulation/hex_trace.h"
#include "simulation/panel_pictures.h"
#include "simulation/pcap_writer.h"
#include "simulation/traffic_account.h"

namespace tevcli {

void ReportSimulation(const Options& options, const SimulatedSession& session,
                      const std::vector<PanelCapability>& capabilities, std::ostream& out,
                      std::ostream& debug) {
  for (const std::string& message : session.debugMessages()) debug << message;
  const std::vector<UsbEvent> traffic = session.traffic();
  if (options.trace) PrintHexTrace(traffic, out);
  PrintTrafficAccount(session.totals(), session.virtualMicros(), out);
  WritePanelPictures(session.lastFrames(), capabilities, options.outDir, out);
  if (!options.pcap.empty()) {
    WritePcap(traffic, options.pcap);
    out << "capture written to " << options.pcap << "\n";
  }
}

}  // namespace tevcli
