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
  const fs::path tool = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (tool.parent_path().parent_path() / "share" / "tevlcd" / "themes").string();
}

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

std::vector<std::string> ThemeFolders() {
  std::vector<std::string> folders;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config != nullptr && config[0] == '/') {
    folders.push_back(std::string(config) + "/tevlcd");
  } else if (home != nullptr && home[0] == '/') {
    folders.push_back(std::string(home) + "/.config/tevlcd");
  }
  folders.push_back("/etc/tevlcd");
  const std::string beside = ThemesBesideTool();
  if (!beside.empty()) folders.push_back(beside);
  const std::string installed = TEVLCD_THEMES_DIR;
  if (fs::path(installed).lexically_normal() != fs::path(beside).lexically_normal()) {
    folders.push_back(installed);
  }
  return folders;
}

bool NamesAThemeFile(const std::string& argument) {
  return argument.find('/') != std::string::npos ||
         (argument.size() > 5 && argument.compare(argument.size() - 5, 5, ".toml") == 0);
}

std::string FindTheme(const std::string& argument) {
  if (NamesAThemeFile(argument)) {
    if (!IsFile(argument)) throw ToolError("no theme file '" + argument + "'");
    return argument;
  }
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

Theme LoadThemeFile(const std::string& path) {
  if (path.empty()) return ParseTheme(kDefaultThemeText, "the built-in default theme", ".");
  return LoadTheme(path);
}

}  // namespace tevcli
