/*
 * Chooses the panel whose size and format a frame must have, and explains an empty list of panels
 * where it can. TargetOf and HintIfLocked both rely on LockedPanelHint: the first throws its text,
 * the second prints it and lets the caller go on.
 */
#include "panel/panel_target.h"

#include "floor/tool_error.h"
#include "panel/panel_access.h"
#include "tevlcd.h"

namespace tevcli {

std::optional<std::string> LockedPanelHint() {
  const std::vector<std::string> locked = PanelNodesWithoutAccess();
  if (locked.empty()) return std::nullopt;
  return "a panel is attached (" + locked.front() +
         ") but this user may not open it: install the udev rule " + kUdevRuleName +
         " (see the README), then unplug and replug the panel";
}

bool HintIfLocked(bool realPanels, std::size_t panelsFound, std::ostream& err) {
  if (!realPanels || panelsFound != 0) return false;
  const auto hint = LockedPanelHint();
  if (hint) err << "tevlcd: " << *hint << "\n";
  return bool(hint);
}

PanelCapability TargetOf(const std::vector<PanelCapability>& panels, int index, bool realPanels) {
  if (panels.empty() && realPanels) {
    // The hint goes first because it tells the user what to do; without one, the plain message
    // below is thrown.
    if (const auto hint = LockedPanelHint()) throw ToolError(*hint);
  }
  if (panels.empty()) throw ToolError("no panel is attached");
  if (index == TEVLCD_ALL_PANELS) {
    for (const PanelCapability& p : panels) {
      if (p.format != panels[0].format || p.width != panels[0].width ||
          p.height != panels[0].height) {
        throw ToolError("the panels differ in size or pixel format; choose one with --index");
      }
    }
    return panels[0];
  }
  for (const PanelCapability& p : panels) {
    // Matched by the panel's own index, not by its position in the list.
    if (p.index == index) return p;
  }
  throw ToolError("no panel at index " + std::to_string(index) + " (" +
                  std::to_string(panels.size()) + " attached)");
}

std::vector<int> IndexesOf(const std::vector<PanelCapability>& panels, int index) {
  // A single index is returned without a check that such a panel is listed; TargetOf makes that
  // check.
  if (index != TEVLCD_ALL_PANELS) return {index};
  std::vector<int> indexes;
  for (const PanelCapability& panel : panels) indexes.push_back(panel.index);
  return indexes;
}

}  // namespace tevcli
