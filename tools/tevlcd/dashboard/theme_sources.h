// A theme's own sources, [[source]] tables: a command it runs or a file it
// reads, each giving the sensor its `name` says.
#pragma once

#include <toml++/toml.h>

#include <vector>

#include "dashboard/theme_keys.h"
#include "sensors/user_sources.h"

namespace tevcli {

// The most sources one theme may have: each is read by a thread of its own.
constexpr std::size_t kMostThemeSources = 32;

// Throws ToolError "FILE:LINE:COLUMN: what is wrong" for a mistake.
std::vector<UserSource> ReadThemeSources(const toml::array& tables, ThemeFile& theme);

}  // namespace tevcli
