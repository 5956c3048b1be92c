/*
 * Produces the output that follows a simulated run and checks its target files beforehand.
 * CheckReportFiles opens the files asked for once, so that a bad path shows up early;
 * ReportSimulation then writes messages, trace, account, pictures and capture in that order. A
 * ToolError from one step leaves out the steps after it.
 */
#include "simulation/simulation_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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
  // Closing flushes the last buffered bytes, so a write that fails only then is still seen by the
  // check below, before success is reported.
  file.close();
  if (!file) throw ToolError("cannot write the trace to '" + options.trace + "'");
  err << "trace written to " << options.trace << "\n";
}

// Creates `path` empty, or says why it cannot be written.
void CheckWritable(const std::string& path, const std::string& what) {
  // Mode "wb" empties an existing file, so an earlier trace or capture at this path is gone even
  // if the run fails later.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    throw ToolError("cannot write the " + what + " to '" + path + "': " + std::strerror(errno));
  }
  std::fclose(file);
}

}  // namespace

void CheckReportFiles(const Options& options) {
  if (!options.trace.empty() && options.trace != "-") CheckWritable(options.trace, "trace");
  if (!options.pcap.empty()) CheckWritable(options.pcap, "capture");
}

void ReportSimulation(const Options& options, const SimulatedSession& session,
                      const std::vector<PanelCapability>& capabilities, std::ostream& err) {
  for (const std::string& message : session.debugMessages()) err << message;
  // Trace and capture share this list, which covers only the events since the last fold; the
  // account below uses the totals of the whole run.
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
