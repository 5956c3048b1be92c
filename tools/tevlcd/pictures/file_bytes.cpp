#include "pictures/file_bytes.h"

#include <fstream>
#include <iterator>

#include "cli/tool_error.h"

namespace tevcli {

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ToolError("cannot read '" + path + "'");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  if (file.bad()) throw ToolError("cannot read '" + path + "'");
  return bytes;
}

}  // namespace tevcli
