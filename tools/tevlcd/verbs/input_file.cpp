/*
 * Asks the file system about a path without opening it, so a later read can still fail.
 */
#include "verbs/input_file.h"

#include <filesystem>
#include <system_error>

#include "floor/tool_error.h"

namespace tevcli {

void RequireInput(const std::string& path, bool folderAllowed) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // Tested before `error`, which a missing path may set as well: the other order would give it the
  // general message.
  if (status.type() == std::filesystem::file_type::not_found) {
    throw ToolError("'" + path + "' does not exist");
  }
  if (error) throw ToolError("'" + path + "' cannot be read: " + error.message());
  if (!folderAllowed && status.type() == std::filesystem::file_type::directory) {
    throw ToolError("'" + path + "' is a folder, not a file");
  }
}

std::int64_t RegularFileSize(const std::string& path) {
  std::error_code error;
  // A failed query also ends as -1, not as an exception.
  if (!std::filesystem::is_regular_file(path, error)) return -1;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

}  // namespace tevcli
