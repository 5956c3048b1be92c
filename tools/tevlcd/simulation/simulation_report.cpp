/*
 * Sends a run's records to up to three places: debug messages to err_, the hex trace to the stream
 * trace_ points at, and USB traffic to capture_. A null trace_ or capture_ means that output was
 * not asked for. Only when trace_ is &traceFile_ is the stream flushed, checked and closed here;
 * with "-" it is the caller's.
 */
#include "simulation/simulation_report.h"

#include <cerrno>
#include <cstring>

#include "cli/tool_error.h"
#include "simulation/hex_trace.h"
#include "simulation/panel_pictures.h"
#include "simulation/traffic_account.h"

namespace tevcli {
namespace {

// Stream operations need not set errno, so 0 is reported as EIO instead of as a success.
std::string CannotWriteTrace(const std::string& path, int error) {
  return "cannot write the trace to '" + path + "': " + std::strerror(error != 0 ? error : EIO);
}

}  // namespace

SimulationReport::SimulationReport(const Options& options, std::ostream& err)
    : options_(options), err_(err) {
  if (options.trace == "-") {
    trace_ = &err;
  } else if (!options.trace.empty()) {
    errno = 0;
    traceFile_.open(options.trace, std::ios::trunc);
    if (!traceFile_) throw ToolError(CannotWriteTrace(options.trace, errno));
    trace_ = &traceFile_;
  }
  if (!options.pcap.empty()) capture_ = std::make_unique<PcapWriter>(options.pcap);
}

void SimulationReport::record(const std::vector<std::string>& debugMessages,
                              const std::vector<UsbEvent>& traffic) {
  for (const std::string& message : debugMessages) err_ << message;
  if (trace_ != nullptr && !traffic.empty()) {
    errno = 0;
    PrintHexTrace(traffic, options_.traceFull, *trace_);
    // Flushed with each stretch: a reader of the file sees the run as it goes.
    if (trace_ == &traceFile_ && !traceFile_.flush()) {
      throw ToolError(CannotWriteTrace(options_.trace, errno));
    }
  }
  if (capture_) capture_->append(traffic);
}

void SimulationReport::finish(SimulatedSession& session,
                              const std::vector<PanelCapability>& capabilities) {
  // This fold comes before the closes because its records may still go to the trace and the
  // capture; it also brings the totals and last frames up to date.
  session.foldRecords();
  if (trace_ == &traceFile_) {
    errno = 0;
    traceFile_.close();
    if (!traceFile_) throw ToolError(CannotWriteTrace(options_.trace, errno));
    err_ << "trace written to " << options_.trace << "\n";
  }
  PrintTrafficAccount(session.totals(), session.virtualMicros(), err_);
  WritePanelPictures(session.lastFrames(), capabilities, options_.outDir, err_);
  if (capture_) {
    capture_->close();
    err_ << "capture written to " << options_.pcap << "\n";
  }
}

}  // namespace tevcli
