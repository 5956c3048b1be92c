// Runs a command as a sensor source does: its arguments as they are, no
// shell, its input /dev/null, its errors discarded, in a process group of
// its own, for at most a timeout, its output read up to a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tevcli {

// What a command may print before it is stopped.
constexpr std::size_t kLongestCommandOutput = 64 * 1024;

struct CommandResult {
  bool ok = false;         // it exited with status 0 within its time and bound
  std::string output;      // what it printed, at most kLongestCommandOutput bytes
  std::string failure;     // when not ok: "timed out after 5 s", "exited with status 1", ...
  bool cancelled = false;  // killed because the cancel descriptor became readable
};

// Runs `command` (argv[0] looked up on PATH), waiting at most `timeoutMicros`
// for it to exit and close its output. A command still running then, or one
// that prints more than the bound, is killed with its whole process group.
// What it leaves running when it exits is killed, also what left its group
// (the tool takes up the commands' orphans). The command is always reaped
// before this returns. When `cancel` (a
// descriptor) becomes readable, the command is killed at once.
CommandResult RunCommand(const std::vector<std::string>& command, std::uint64_t timeoutMicros,
                         int cancel = -1);

}  // namespace tevcli
