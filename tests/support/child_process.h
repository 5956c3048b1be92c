// Runs a program as a child process in a folder of the test's and collects
// what it printed and how it ended, as a person at a shell would see it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tevtest {

struct ChildResult {
  int status = -1;  // the exit status; -1 when it died of a signal or ran too long
  std::string out;
  std::string err;
  // The most memory it held at once, in KiB: the peak resident set of the
  // process or of any child it waited for. The count starts from the test
  // process that forked it, so it is for comparing runs with one another.
  long peakResidentKiB = 0;
};

struct ChildControl {
  // Runs in the child before the program starts; a false return ends the
  // child with status 125.
  std::function<bool()> inChild;
  // Asked again and again while the program runs, with its standard error
  // so far and the seconds since it started: the signal to send it now, or 0.
  std::function<int(const std::string& errSoFar, double seconds)> signalNow;
};

// Runs `program` (a path, or a name looked up on PATH) with `arguments` in
// `workDir`, its standard output and error kept in `workDir`/.stdout and
// .stderr. Waits two minutes at most, then kills it.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workDir, const ChildControl& control = {});

// The whole of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace tevtest
