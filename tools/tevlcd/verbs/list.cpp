// tevlcd list: one line a panel, or with --json one object a panel.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "floor/json_text.h"
#include "panel/panel_info.h"
#include "panel/panel_target.h"
#include "verbs/panel_run.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

void PrintJson(const std::vector<PanelInfo>& panels) {
  // Made an array before the loop, so that no panels still prints as an empty array.
  Json list = Json::array();
  for (const PanelInfo& p : panels) {
    list.push_back({{"index", p.index},
                    {"model", p.model},
                    {"format", p.format},
                    {"width", p.width},
                    {"height", p.height},
                    {"firmware", p.firmware},
                    {"path", p.path}});
  }
  std::cout << JsonLines(list) << "\n";
}

// Columns as wide as their longest entry, two spaces apart; the path last.
void PrintColumns(const std::vector<PanelInfo>& panels) {
  // Not even the header is printed without panels; Run's note about that goes to standard error.
  if (panels.empty()) return;
  // The header is a row like the others, so it counts towards the widths and its names line up
  // with the entries.
  std::vector<std::vector<std::string>> rows = {
      {"INDEX", "MODEL", "FORMAT", "WIDTH", "HEIGHT", "FIRMWARE", "PATH"}};
  for (const PanelInfo& p : panels) {
    // The "-" keeps a missing firmware version from leaving a blank column.
    rows.push_back({std::to_string(p.index), p.model, p.format, std::to_string(p.width),
                    std::to_string(p.height), p.firmware.empty() ? "-" : p.firmware, p.path});
  }
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // With INDEX as the widest entry (5), the index "0" gets 5 - 1 + 2 = 6 spaces, so the next
      // column starts at offset 7 in each row. The last column gets no padding, which keeps
      // trailing spaces off the line.
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    std::cout << line << "\n";
  }
}

// Leaves run.capabilities empty, so a simulated run's report gets no panels from it.
int Run(const ToolOptions& tool, const NoOptions&) {
  return RunOnPanels(tool, [&tool](PanelRun& run) {
    const std::vector<PanelInfo> panels = ListPanels(run.library);
    if (tool.json) {
      PrintJson(panels);
    } else {
      PrintColumns(panels);
    }
    // HintIfLocked stands first so that it is called with --json too; when it returns true, the
    // plain note is left out.
    if (!HintIfLocked(!tool.simulated(), panels.size(), std::cerr) && panels.empty() &&
        !tool.json) {
      std::cerr << "tevlcd: no panel is attached\n";
    }
    return 0;
  });
}

}  // namespace

extern const VerbRow kListVerb{
    "list",
    "One line a panel: index, model, pixel format, width, height, firmware version, device path",
    Bind<NoOptions, AddNoOptions, Run>};

}  // namespace tevcli
