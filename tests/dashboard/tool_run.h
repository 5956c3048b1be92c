// The tool run as a child process, with what it printed and how it ended.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace tevdashtest {

struct ToolRun {
  int status = -1;  // the exit status; -1 when it died of a signal or ran too long
  std::string out;
  std::string err;
};

struct RunControl {
  // Runs in the child before the tool starts; a false return ends the child
  // with status 125.
  std::function<bool()> inChild;
  // Asked again and again while the tool runs, with its standard error so
  // far and the seconds since it started: the signal to send it now, or 0.
  std::function<int(const std::string& errSoFar, double seconds)> signalNow;
};

// Runs the tool in `workDir` with `arguments`; kills it after two minutes.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& workDir,
                const RunControl& control = {});

std::string ReadWhole(const std::string& path);
void WriteWhole(const std::string& path, const std::string& text);

// A fresh scratch folder for one test.
std::string ScratchDir();

}  // namespace tevdashtest
