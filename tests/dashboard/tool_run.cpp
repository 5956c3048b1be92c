/*
 * Passes whole-file reads and runs of the TEVLCD_TOOL program on to tevtest, and itself writes
 * files and makes scratch folders, throwing when either fails.
 */
#include "tool_run.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tevdashtest {

std::string ReadWhole(const std::string& path) { return tevtest::ReadWholeFile(path); }

void WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  // A failed open shows here too, as it leaves the stream failed.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ScratchDir() {
  // A writable array, because mkdtemp replaces the X's in place; the caller removes the folder.
  char pattern[] = "/tmp/tevlcd-dashboard-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& workDir,
                const RunControl& control) {
  return tevtest::RunChild(TEVLCD_TOOL, arguments, workDir, control);
}

}  // namespace tevdashtest
