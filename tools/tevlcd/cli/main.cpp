// tevlcd: the command-line host of the panel library. Its verbs are the rows
// of the verb table (verbs/verb_table.cpp); each verb's file holds its
// options, its help and its run.
#include <exception>
#include <iostream>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "verbs/verb_table.h"

namespace {

int Run(const tevcli::VerbRun& run, const tevcli::ToolOptions& tool) {
  try {
    return run(tool);
  } catch (const tevcli::UsageError& error) {
    return tevcli::Usage(error.what());
  } catch (const std::exception& error) {
    // A ToolError, or what a library call let through.
    std::cerr << "tevlcd: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  tevcli::ToolOptions tool;
  tevcli::CommandLine line(tool);
  std::vector<std::pair<const CLI::App*, tevcli::VerbRun>> verbs;
  for (const tevcli::VerbRow* row : tevcli::kVerbs) {
    CLI::App& verb = line.addVerb(*row);
    verbs.emplace_back(&verb, row->addOptions(verb));
  }
  if (const auto status = line.parse(argc, argv)) return *status;
  for (const auto& [verb, run] : verbs) {
    if (verb->parsed()) return Run(run, tool);
  }
  return 0;  // not reached: the command line requires a verb
}
