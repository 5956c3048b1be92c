// The files the verbs read, checked first so that a wrong path gets a
// message in plain words: "does not exist", "is a folder".
#pragma once

#include <cstdint>
#include <string>

namespace tevcli {

// Throws ToolError unless `path` names something that exists; a folder is
// accepted only with `folderAllowed`.
void RequireInput(const std::string& path, bool folderAllowed);

// The size of the regular file at `path`; -1 for a pipe or a device, whose
// size is not known before it is read.
std::int64_t RegularFileSize(const std::string& path);

}  // namespace tevcli
