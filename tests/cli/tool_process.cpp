/*
 * Starts child programs through tevtest::RunChild and turns an interrupt condition into a callback
 * that sends at most one signal. Runs of the tool take the same path, with TEVLCD_TOOL as the
 * program.
 */
#include "tool_process.h"

namespace tevclitest {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workDir, const std::function<bool()>& interruptWhen,
                         int signal) {
  tevtest::ChildControl control;
  if (interruptWhen) {
    // One signal, the first time the condition holds.
    control.signalNow = [&interruptWhen, signal, sent = false](const std::string&, double) mutable {
      // 0 means no signal now; once one is sent, the condition is not asked again.
      if (sent || !interruptWhen()) return 0;
      sent = true;
      return signal;
    };
  }
  return tevtest::RunChild(program, arguments, workDir, control);
}

ProcessResult RunTool(const std::vector<std::string>& arguments, const std::string& workDir,
                      const std::function<bool()>& interruptWhen, int signal) {
  return RunProcess(TEVLCD_TOOL, arguments, workDir, interruptWhen, signal);
}

std::string StandardErrorSoFar(const std::string& workDir) {
  return tevtest::ReadWholeFile(workDir + "/.stderr");
}

}  // namespace tevclitest
