#include "simulation/simulation_report.h"

#include <fstream>

#include "cli/tool_error.h"
#include "simulation/hex_trace.h"
#include "simulation/panel_pictures.h"
#include "simulation/pcap_writer.h"
#include "simulation/traffic_account.h"

namespace tevcli {
namespace {

void WriteTrace(const Options& options, const std::vector<UsbEvent>& traffic, std::ostream& err) {
  if (options.trace == "-") {
    PrintHexTrace(traffic, options.traceFull, err);
    return;
  }
  std::ofstream file(options.trace, std::ios::trunc);
  if (!file) throw ToolError("cannot write the trace to '" + options.trace + "'");
  PrintHexTrace(traffic, options.traceFull, file);
  file.close();
  if (!file) throw ToolError("cannot write the trace to '" + options.trace + "'");
  err << "trace written to " << options.trace << "\n";
}

}  // namespace

void ReportSimulation(const Options& options, const SimulatedSession& session,
                      const std::vector<PanelCapability>& capabilities, std::ostream& err) {
  for (const std::string& message : session.debugMessages()) err << message;
  const std::vector<UsbEvent> traffic = session.traffic();
  if (!options.trace.empty()) WriteTrace(options, traffic, err);
  PrintTrafficAccount(session.totals(), session.virtualMicros(), err);
  WritePanelPictures(session.lastFrames(), capabilities, options.outDir, err);
  if (!options.pcap.empty()) {
    WritePcap(traffic, options.pcap);
    err << "capture written to " << options.pcap << "\n";
  }
}

}  // namespace tevcli
