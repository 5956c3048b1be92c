// The whole contents of a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tevcli {

// Throws ToolError("cannot read '<path>'") when the file cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

}  // namespace tevcli
