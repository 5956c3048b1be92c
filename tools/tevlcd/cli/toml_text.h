// The TOML files a user writes for the tool (dashboard themes, fixed sensor
// values), parsed with toml++ once a quick look has found that they nest no
// deeper than a person would write: toml++ builds and frees nested tables
// and arrays by recursion, so a header such as [a.a.a...] tens of thousands
// of levels deep would run it off the stack.
#pragma once

#include <toml++/toml.h>

#include <string>

namespace tevcli {

// Tables within tables, dotted keys and inline arrays and tables together.
constexpr int kDeepestToml = 64;

// Throws ToolError "FILE:LINE:COLUMN: what is wrong" for a mistake, and for
// text that nests deeper than kDeepestToml.
toml::table ParseToml(const std::string& text, const std::string& file);

// The file's text parsed as ParseToml does; throws ToolError when it cannot
// be read.
toml::table ParseTomlFile(const std::string& path);

}  // namespace tevcli
