// The TOML files a user writes for the tool (dashboard themes, fixed sensor
// values), parsed with toml++ once a quick look has found that they nest no
// deeper than a person would write: toml++ builds and frees nested tables
// and arrays by recursion, so a header such as [a.a.a...] tens of thousands
// of levels deep would run it off the stack.
#pragma once

#include <toml++/toml.h>

#include <optional>
#include <string>
#include <string_view>

namespace tevcli {

// Tables within tables, dotted keys and inline arrays and tables together.
constexpr int kDeepestToml = 64;

// Throws ToolError "FILE:LINE:COLUMN: what is wrong" for a mistake, and for
// text that nests deeper than kDeepestToml.
toml::table ParseToml(const std::string& text, const std::string& file);

// The file's text parsed as ParseToml does; throws ToolError when it cannot
// be read.
toml::table ParseTomlFile(const std::string& path);

// A key written with dots and no quotes, `cpu.temp = 50`, which TOML reads
// as a table `cpu` that holds the key `temp`: how it reads it, for a
// message that explains a mistake it leads to.
struct DottedKey {
  std::string written;  // cpu.temp
  std::string table;    // cpu
  std::string key;      // temp
  std::string quoted;   // "cpu.temp": the one key that was meant
  std::string value;    // 50, as TOML writes it
};

// `node`, the value of `key`, read as a dotted key when it is a table not
// written inline that leads to a value (its first, when it holds more);
// nullopt otherwise.
std::optional<DottedKey> ReadAsDottedKey(std::string_view key, const toml::node& node);

// "cpu.temp is read by TOML as table [cpu] key temp"
std::string HowTomlReads(const DottedKey& dotted);

}  // namespace tevcli
