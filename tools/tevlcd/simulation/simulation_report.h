// What the tool says of a run on simulated panels, all of it on standard
// error (`err`), since standard output carries the verb's result alone. As
// the run goes: the library's debug output, the hex trace when asked for (to
// its own file unless that is "-") and the capture file when asked for, each
// stretch written as it is handed on, so that nothing of it stays in memory.
// After the run: the traffic account and the pictures the panels display.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "panel/capability.h"
#include "simulation/pcap_writer.h"
#include "simulation/simulated_session.h"

namespace tevcli {

class SimulationReport {
 public:
  // Opens the trace and the capture: throws ToolError, naming the file and
  // the reason, when one cannot be written, so that no frame goes out first.
  SimulationReport(const Options& options, std::ostream& err);

  // One stretch of the run's records, as SimulatedSession hands them on.
  // Throws ToolError when the trace or the capture cannot be written.
  void record(const std::vector<std::string>& debugMessages, const std::vector<UsbEvent>& traffic);

  // Folds what the end of the run recorded, closes the trace, then says the
  // account, writes the pictures and closes the capture.
  void finish(SimulatedSession& session, const std::vector<PanelCapability>& capabilities);

 private:
  const Options& options_;
  std::ostream& err_;
  std::ofstream traceFile_;  // when the trace goes to a file
  std::ostream* trace_ = nullptr;
  std::unique_ptr<PcapWriter> capture_;
};

}  // namespace tevcli
