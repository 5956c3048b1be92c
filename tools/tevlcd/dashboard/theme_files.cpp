/*
 * Finds a theme by name or path, loads it, and decides whether it may run commands. FindTheme
 * gives a path, or an empty string for the built-in theme, which LoadThemeFile understands.
 * RequireCommandsAllowed needs the loaded theme, so it comes after loading and before any of the
 * theme's commands run. ConfigFolders serves both sides: its folders are searched first, and they
 * are the ones whose themes may run commands without being allowed to.
 */
#include "dashboard/theme_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "floor/tool_error.h"

namespace tevcli {
namespace {

namespace fs = std::filesystem;

// The installed themes beside an installed tool: <prefix>/bin/tevlcd and
// <prefix>/share/tevlcd/themes (the build tree is laid out the same way).
std::string ThemesBesideTool() {
  std::error_code error;
  // For /usr/bin/tevlcd the two parent steps give /usr. If the link cannot be read, the empty
  // result makes ThemeFolders leave this folder out.
  const fs::path tool = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (tool.parent_path().parent_path() / "share" / "tevlcd" / "themes").string();
}

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

std::vector<std::string> ConfigFolders() {
  std::vector<std::string> folders;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative or empty value is passed over, as it would depend on the working directory; HOME is
  // then tried the same way.
  if (config != nullptr && config[0] == '/') {
    folders.push_back(std::string(config) + "/tevlcd");
  } else if (home != nullptr && home[0] == '/') {
    folders.push_back(std::string(home) + "/.config/tevlcd");
  }
  folders.push_back("/etc/tevlcd");
  return folders;
}

std::vector<std::string> ThemeFolders() {
  std::vector<std::string> folders = ConfigFolders();
  const std::string beside = ThemesBesideTool();
  if (!beside.empty()) folders.push_back(beside);
  const std::string installed = TEVLCD_THEMES_DIR;
  // Compared as normalized text, so that one folder spelled two ways is not searched, or named in
  // the error, twice.
  if (fs::path(installed).lexically_normal() != fs::path(beside).lexically_normal()) {
    folders.push_back(installed);
  }
  return folders;
}

// "dark" is a name to search for; "./dark" and "dark.toml" are paths, taken from the working
// directory. A bare ".toml" counts as a name.
bool NamesAThemeFile(const std::string& argument) {
  return argument.find('/') != std::string::npos ||
         (argument.size() > 5 && argument.compare(argument.size() - 5, 5, ".toml") == 0);
}

std::string FindTheme(const std::string& argument) {
  if (NamesAThemeFile(argument)) {
    std::error_code error;
    const fs::file_status status = fs::status(argument, error);
    // Tested before the check for other file types, which a folder would also fail, so that it
    // gets its own message.
    if (fs::is_directory(status)) throw ToolError("'" + argument + "' is a folder, not a file");
    // A FIFO or a device would be waited on, or read without end.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      throw ToolError("'" + argument + "' is not a regular file");
    }
    if (!fs::is_regular_file(status)) throw ToolError("no theme file '" + argument + "'");
    return argument;
  }
  // With no argument a default.toml in any of the folders still wins over the built-in theme.
  const std::string name = argument.empty() ? "default" : argument;
  std::string searched;
  for (const std::string& folder : ThemeFolders()) {
    const fs::path candidate = fs::path(folder) / (name + ".toml");
    if (IsFile(candidate)) return candidate.string();
    searched += (searched.empty() ? "" : ", ") + folder;
  }
  if (argument.empty()) return {};
  throw ToolError("no theme '" + name + "': there is no " + name + ".toml in " + searched);
}

void RequireCommandsAllowed(const Theme& theme, const std::string& path, bool allowCommands) {
  if (allowCommands || !theme.runsCommands()) return;
  std::error_code error;
  // Links are resolved on both sides, so a link in a config folder counts as the place it points
  // to. A path that cannot be resolved counts as outside.
  const fs::path file = fs::canonical(path, error);
  const std::vector<std::string> folders = ConfigFolders();
  if (!error) {
    for (const std::string& folder : folders) {
      const fs::path real = fs::canonical(folder, error);
      // A config folder that does not exist cannot hold the theme; the next one is still tried.
      if (error) continue;
      // Below the folder: the relative path starts with neither ".." nor "/".
      const fs::path below = file.lexically_relative(real);
      if (!below.empty() && *below.begin() != ".." && below.is_relative()) return;
    }
  }
  std::string where;
  for (const std::string& folder : folders) where += (where.empty() ? "" : " or ") + folder;
  const UserSource* command = nullptr;
  for (const UserSource& source : theme.sources) {
    // The first command source is the one named; runsCommands was true above, so there is one.
    if (command == nullptr && source.kind == UserSource::Kind::Command) command = &source;
  }
  throw ToolError(path + ": the theme runs commands (the source " + command->name + " runs '" +
                  command->command[0] +
                  "'), and a theme runs commands only from the config folders (" + where +
                  "): put it there, or give --allow-commands to let this theme run them");
}

Theme LoadThemeFile(const std::string& path) {
  if (path.empty()) return ParseTheme(kDefaultThemeText, "the built-in default theme", ".");
  return LoadTheme(path);
}

}  // namespace tevcli
