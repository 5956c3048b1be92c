// The tool's command line: the tool's own options, before or after the
// verb, and one verb with its own.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "verbs/verb.h"

namespace tevcli {

class CommandLine {
 public:
  // The tool's own options are parsed into `tool`.
  explicit CommandLine(ToolOptions& tool);

  // The verb's subcommand, for the verb to add its options to.
  CLI::App& addVerb(const VerbRow& verb);

  // nullopt when the verb given is to run; otherwise the exit status to end
  // with at once: 0 after --help or --version, 2 after a usage error (its
  // message on standard error).
  std::optional<int> parse(int argc, char** argv);

 private:
  ToolOptions& tool_;
  CLI::App app_;
  // Values are taken as text and checked after parsing (see option_values.h).
  std::string simulate_;
  std::string index_;
  std::string brightness_;
  std::vector<CLI::App*> verbs_;
};

// Says on standard error what is wrong with the command line, and where to
// read how it goes; returns exit status 2.
int Usage(const std::string& message);

}  // namespace tevcli
