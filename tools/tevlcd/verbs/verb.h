// A verb of the tool, as its file defines it and the table lists it
// (verbs/verb_table.cpp): its name, its help, and what adds its own
// arguments and options to its subcommand and runs it with them.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <stdexcept>

#include "verbs/tool_options.h"

namespace tevcli {

// A wrong value on the command line: exit status 2, with the message and a
// pointer to --help, before anything is read or sent.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs a verb with the tool's options and returns its exit status. Throws
// UsageError for a wrong value and ToolError for a failure (status 1).
using VerbRun = std::function<int(const ToolOptions& tool)>;

struct VerbRow {
  const char* name;
  const char* help;
  // Adds the verb's arguments and options to its subcommand, bound to
  // options of the verb's own, and returns the verb's run with them.
  VerbRun (*addOptions)(CLI::App& verb);
};

// The addOptions of a verb whose options are an `Options`: `Add` puts them
// on the subcommand, `Run` runs the verb once they are parsed.
template <typename Options, void (*Add)(CLI::App&, Options&),
          int (*Run)(const ToolOptions&, const Options&)>
VerbRun Bind(CLI::App& verb) {
  auto options = std::make_shared<Options>();
  Add(verb, *options);
  return [options](const ToolOptions& tool) { return Run(tool, *options); };
}

// For a verb that takes no arguments or options of its own.
struct NoOptions {};
inline void AddNoOptions(CLI::App&, NoOptions&) {}

}  // namespace tevcli
