/*
 * Works out how far a panel's frames are turned, from the caller's option or else from a TOML
 * file. PanelRotation answers for one panel, looked up by its path, and PanelsRotation asks it
 * about the listed panels and insists on a single answer. Nothing is kept between calls: the file
 * is found and parsed again for each panel asked about. A file that is absent means no turn, while
 * a mistake in it throws with its position.
 */
#include "panel/panel_settings.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "floor/panel_name.h"
#include "floor/toml_text.h"
#include "floor/tool_error.h"
#include "pictures/image_fit.h"

namespace tevcli {
namespace {

constexpr const char* kRotateKey = "rotate";
constexpr const char* kPanelsKey = "panel";

[[noreturn]] void FailAt(const std::string& file, const toml::node& node, const std::string& what) {
  const toml::source_region& where = node.source();
  throw ToolError(file + ":" + std::to_string(where.begin.line) + ":" +
                  std::to_string(where.begin.column) + ": " + what);
}

// A table's `rotate`, checked; nullopt when it has none. Any other key is a
// mistake: a misspelt key would otherwise be ignored without a word.
std::optional<int> RotateOf(const std::string& file, const toml::table& table, bool topLevel) {
  // The keys are checked before the value is looked up, so a stray key is reported even beside a
  // good rotate. The panel key passes only at the top level; inside a panel's own table it is
  // refused.
  for (const auto& [key, node] : table) {
    if (key.str() == kRotateKey || (topLevel && key.str() == kPanelsKey)) continue;
    FailAt(file, node,
           "unknown key '" + std::string(key.str()) + "'; the keys are rotate" +
               (topLevel ? " and [panel.\"PATH\"] tables" : ""));
  }
  const toml::node* node = table.get(kRotateKey);
  if (node == nullptr) return std::nullopt;
  // No conversion is made: a float such as 90.0 or a string holds no value here and ends in the
  // error below.
  const std::optional<std::int64_t> value = node->value_exact<std::int64_t>();
  // The range is tested on the 64-bit value before it is narrowed, since 4294967386 cut to 32 bits
  // would pass as 90.
  if (!value || *value < 0 || *value > 270 || !IsRightAngle(static_cast<int>(*value)))
    FailAt(file, *node, "rotate must be 0, 90, 180 or 270");
  return static_cast<int>(*value);
}

bool IsFile(const std::string& path) {
  // With an error code the call returns false instead of throwing, so a path that cannot be
  // examined counts as no file.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string PanelSettingsFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Only an absolute path counts; an empty or relative XDG_CONFIG_HOME falls through to HOME.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tevlcd/panels.toml";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/tevlcd/panels.toml";
  return {};
}

int PanelRotation(const PanelInfo& panel, std::optional<int> fromOption) {
  if (fromOption) return *fromOption;
  const std::string file = PanelSettingsFile();
  if (file.empty() || !IsFile(file)) return 0;
  const toml::table settings = ParseTomlFile(file);
  const std::optional<int> everyPanel = RotateOf(file, settings, true);
  if (const toml::node* panels = settings.get(kPanelsKey)) {
    const toml::table* byPath = panels->as_table();
    if (byPath == nullptr) {
      FailAt(file, *panels, "panel must be a table of panels by their path: [panel.\"PATH\"]");
    }
    for (const auto& [path, entry] : *byPath) {
      const toml::table* own = entry.as_table();
      if (own == nullptr) {
        FailAt(file, entry,
               "a panel's settings are a table: [panel.\"" + std::string(path.str()) + "\"]");
      }
      // Every entry is checked, not only the one of this panel: a mistake
      // shows the first time, whichever panel is attached.
      const std::optional<int> rotate = RotateOf(file, *own, false);
      if (path.str() == panel.path && rotate) return *rotate;
    }
  }
  // Also reached when the panel has a table without a rotate: it then takes the file's top-level
  // value, or 0 if there is none.
  return everyPanel.value_or(0);
}

int PanelsRotation(const PanelLibrary& library, int index, std::optional<int> fromOption) {
  if (fromOption) return *fromOption;
  // Without settings, the panels need not be described.
  const std::string file = PanelSettingsFile();
  if (file.empty() || !IsFile(file)) return 0;
  std::optional<int> agreed;
  std::optional<PanelInfo> first;
  for (const PanelInfo& panel : ListPanels(library)) {
    if (index != TEVLCD_ALL_PANELS && panel.index != index) continue;
    const int rotate = PanelRotation(panel, std::nullopt);
    // Comparing with the last turn is enough, as it equals the ones before it. With turns of 90,
    // 90 and 0, the third panel throws, and the message sets it against the first.
    if (agreed && rotate != *agreed) {
      throw ToolError(PanelSettingsFile() + " turns " + PanelName(first->index) + " by " +
                      std::to_string(*agreed) + " and " + PanelName(panel.index) + " by " +
                      std::to_string(rotate) +
                      " degrees, but every panel gets the same frame; send to one panel at a "
                      "time with --index");
    }
    agreed = rotate;
    if (!first) first = panel;
  }
  // When no listed panel matches the index, the result is 0 and not an error.
  return agreed.value_or(0);
}

}  // namespace tevcli
