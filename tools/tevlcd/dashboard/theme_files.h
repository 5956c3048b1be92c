// Where themes are found: a file named on the command line, or a theme's
// name looked up in $XDG_CONFIG_HOME/tevlcd/ (~/.config/tevlcd/),
// /etc/tevlcd/ and the themes installed with the tool, in that order.
#pragma once

#include <string>
#include <vector>

#include "dashboard/theme.h"

namespace tevcli {

// The folders searched, in order.
std::vector<std::string> ThemeFolders();
// The first of them, the user's and the system's config folders: where a
// theme may run commands.
std::vector<std::string> ConfigFolders();

// Throws ToolError when `theme`, read from `path`, runs commands and is
// neither in a config folder (its real path: no symlink or ".." fakes it)
// nor allowed them with --allow-commands.
void RequireCommandsAllowed(const Theme& theme, const std::string& path, bool allowCommands);

// True when `argument` is a path (it has a "/" or ends in ".toml"), not a
// theme's name to be looked for in the folders.
bool NamesAThemeFile(const std::string& argument);

// The file `argument` names: a path as it stands when it has a "/" or ends in
// ".toml", else NAME.toml in the first folder that has it. Without an
// argument, default.toml in the first folder that has it, else "" for the
// built-in default theme. Throws ToolError naming the folders searched.
std::string FindTheme(const std::string& argument);

// The theme in `path`; the built-in default for "".
Theme LoadThemeFile(const std::string& path);

// The text of the built-in default theme (themes/default.toml).
extern const char* const kDefaultThemeText;

}  // namespace tevcli
