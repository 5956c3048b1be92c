// Runs a program as a child process and collects what it said and how it
// ended, as a person at a shell would see it.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace tevclitest {

using ProcessResult = tevtest::ChildResult;

// Runs `program` (a path, or a name looked up on PATH) with `arguments` in
// the directory `workDir`. Waits two minutes at most, then kills it. With
// `interruptWhen`, sends the program one `signal` (SIGINT, as Ctrl-C does,
// unless told) as soon as that returns true; it is asked again and again
// while the program runs.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workDir,
                         const std::function<bool()>& interruptWhen = nullptr, int signal = SIGINT);

// The tool under test.
ProcessResult RunTool(const std::vector<std::string>& arguments, const std::string& workDir,
                      const std::function<bool()>& interruptWhen = nullptr, int signal = SIGINT);

// What the tool run in `workDir` has written to standard error so far.
std::string StandardErrorSoFar(const std::string& workDir);

}  // namespace tevclitest
