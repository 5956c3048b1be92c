// The tool run as a child process, with what it printed and how it ended.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace tevdashtest {

using ToolRun = tevtest::ChildResult;
using RunControl = tevtest::ChildControl;

// Runs the tool in `workDir` with `arguments`; kills it after two minutes.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& workDir,
                const RunControl& control = {});

std::string ReadWhole(const std::string& path);
void WriteWhole(const std::string& path, const std::string& text);

// A fresh scratch folder for one test.
std::string ScratchDir();

}  // namespace tevdashtest
