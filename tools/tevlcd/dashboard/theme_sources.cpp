/*
 * Turns a theme's source tables into UserSource records, stopping at the first mistake.
 * ReadSource() reads each table with two KeyReaders: one that knows the common keys, to learn the
 * type, then one that also knows the keys of that kind. The row found in kSourceKinds supplies
 * those keys and the function that reads them, so a new kind needs a row and a reader function.
 * ReadThemeSources() keeps the number of sources within its limit and their names distinct.
 */
#include "dashboard/theme_sources.h"

#include <cmath>
#include <string>

#include "floor/tool_error.h"

namespace tevcli {
namespace {

// In seconds, as themes write them. ReadSource() turns them into microseconds, so 0.1 becomes
// 100,000.
constexpr double kShortestSourceInterval = 0.1;
constexpr double kLongestSourceInterval = 86400;
constexpr double kLongestTimeout = 600;
// Used with both signs, which keeps scale and offset finite.
constexpr double kFarthest = 1e9;

// The keys every source has, before its kind's own.
const std::vector<ThemeKey> kSourceKeys = {
    {"type", KeyType::String, true},
    {"name", KeyType::Sensor, true},
    {"interval", KeyType::Number, false, kShortestSourceInterval, kLongestSourceInterval},
    {"unit", KeyType::String},
    {"stale_after", KeyType::Number, false, 1, 1000},
};

// A row: a kind's name in `type`, its own keys, and the reader of them.
struct SourceKind {
  const char* name;
  std::vector<ThemeKey> keys;
  // Gets a reader that knows the common keys as well as the kind's own. It must set the kind and
  // the default interval, which ReadSource() may then replace.
  void (*read)(const KeyReader& keys, UserSource& source);
};

void ReadCommand(const KeyReader& keys, UserSource& source) {
  source.kind = UserSource::Kind::Command;
  source.intervalMicros = 2000000;
  source.command = keys.strings("command");
  // The first item exists: the key is required, and KeyReader refuses an empty array.
  if (source.command[0].empty()) keys.fail("command", "the command's first word is empty");
  // The default is turned into seconds to serve as the fallback, and the result back into
  // microseconds: 1.5 gives 1,500,000. Rounding keeps a product just below a whole number from
  // losing a microsecond.
  source.timeoutMicros =
      std::uint64_t(std::llround(keys.number("timeout", source.timeoutMicros / 1e6) * 1e6));
  const std::string read = keys.string("read", "number");
  if (read == "number") {
    source.output = OutputKind::Number;
  } else if (read == "text") {
    source.output = OutputKind::Text;
  } else if (read == "json") {
    source.output = OutputKind::Json;
  } else {
    keys.fail("read", "read must be number, text or json");
  }
  const std::string path = keys.string("json");
  // Reported at the table, since the json key may not be there to point at.
  if (source.output == OutputKind::Json && path.empty()) {
    keys.failTable(
        "a command source that reads json needs json, the path to its value, such "
        "as \"gpus[0].temp\"");
  }
  if (source.output != OutputKind::Json && !path.empty()) {
    keys.fail("json", "json is the path of a value in JSON: give read = \"json\" with it");
  }
  // An empty result from ParseJsonPath is taken as failure, with the reason in `error`.
  if (!path.empty()) {
    std::string error;
    source.jsonPath = ParseJsonPath(path, error);
    if (source.jsonPath.empty()) keys.fail("json", error);
  }
}

void ReadFile(const KeyReader& keys, UserSource& source) {
  source.kind = UserSource::Kind::File;
  source.intervalMicros = 1000000;
  source.file = keys.string("path");
  if (source.file.empty()) keys.fail("path", "path must name a file");
  source.scale = keys.number("scale", source.scale);
  source.offset = keys.number("offset", source.offset);
}

const SourceKind kSourceKinds[] = {
    {"command",
     {{"command", KeyType::Strings, true},
      {"timeout", KeyType::Number, false, 0.01, kLongestTimeout},
      {"read", KeyType::String},
      {"json", KeyType::String}},
     ReadCommand},
    {"file",
     {{"path", KeyType::String, true},
      {"scale", KeyType::Number, false, -kFarthest, kFarthest},
      {"offset", KeyType::Number, false, -kFarthest, kFarthest}},
     ReadFile},
};

UserSource ReadSource(const toml::table& table, ThemeFile& theme) {
  // This reader doesn't know the kind's own keys, so refuseUnknownKeys() must not be called on it:
  // it would reject "command" or "path".
  const KeyReader common(table, kSourceKeys, "a source", theme);
  common.requireKeys();
  const std::string type = common.string("type");
  const SourceKind* kind = nullptr;
  std::string kinds;
  for (const SourceKind& k : kSourceKinds) {
    if (type == k.name) kind = &k;
    kinds += (kinds.empty() ? "" : ", ") + std::string(k.name);
  }
  if (kind == nullptr)
    common.fail("type", "unknown source type '" + type + "'; the types are " + kinds);
  std::vector<ThemeKey> keys = kSourceKeys;
  keys.insert(keys.end(), kind->keys.begin(), kind->keys.end());
  // No list of shown pieces is passed, so naming a source doesn't count as showing its sensor.
  const KeyReader reader(table, std::move(keys), "a " + type + " source", theme);
  reader.requireKeys();
  UserSource source;
  source.name = reader.sensor("name");
  kind->read(reader, source);
  // Has to follow kind->read(), which sets the kind's default. A command source without interval
  // keeps 2,000,000 microseconds; interval = 5 makes it 5,000,000.
  if (table.get("interval") != nullptr) {
    source.intervalMicros = std::uint64_t(std::llround(reader.number("interval", 0) * 1e6));
  }
  source.unit = reader.string("unit");
  const double staleAfter = reader.number("stale_after", source.staleAfter);
  // 2.5 is refused, not cut to 2. The key's range of 1 to 1000 makes the later cast to int fit.
  if (staleAfter != std::floor(staleAfter)) {
    reader.fail("stale_after", "stale_after must be a whole number of reads");
  }
  source.staleAfter = int(staleAfter);
  // Comes last, so a bad value of a known key is reported before an unknown key.
  reader.refuseUnknownKeys();
  return source;
}

}  // namespace

std::vector<UserSource> ReadThemeSources(const toml::array& tables, ThemeFile& theme) {
  std::vector<UserSource> sources;
  for (const toml::node& node : tables) {
    // Each element must be a table, which KeyReader::tables() checks for the arrays it returns.
    const toml::table& table = *node.as_table();
    // Tested before the table is read, so a table past the limit gives this message whatever it
    // holds.
    if (sources.size() == kMostThemeSources) {
      throw ToolError(theme.file + ":" + std::to_string(table.source().begin.line) + ":" +
                      std::to_string(table.source().begin.column) + ": a theme has at most " +
                      std::to_string(kMostThemeSources) + " sources");
    }
    UserSource source = ReadSource(table, theme);
    // The message points at the later of the two tables. With so few sources a plain search is
    // enough.
    for (const UserSource& before : sources) {
      if (before.name == source.name) {
        throw ToolError(theme.file + ":" + std::to_string(table.source().begin.line) + ":" +
                        std::to_string(table.source().begin.column) + ": two sources give " +
                        source.name);
      }
    }
    sources.push_back(std::move(source));
  }
  return sources;
}

}  // namespace tevcli
