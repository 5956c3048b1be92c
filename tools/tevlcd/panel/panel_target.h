// Which panels a frame goes to, and why none may be there to take it.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "panel/capability.h"

namespace tevcli {

// With real panels, when none could be counted: why a panel that is there
// may not be opened, naming the udev rule that would let this user open it.
std::optional<std::string> LockedPanelHint();

// With real panels (`realPanels`) and none found, says on `err` why one that
// is there may not be opened; false when there was nothing to say.
bool HintIfLocked(bool realPanels, std::size_t panelsFound, std::ostream& err);

// The panel a frame goes to: the one at `index`, or with TEVLCD_ALL_PANELS
// the first of them, which must then all agree on size and format since they
// get the same bytes. Throws ToolError when there is no such panel; with real
// panels (`realPanels`), a panel that is there but may not be opened is
// named, with the udev rule.
PanelCapability TargetOf(const std::vector<PanelCapability>& panels, int index, bool realPanels);

// The panel indexes a frame for `index` reaches.
std::vector<int> IndexesOf(const std::vector<PanelCapability>& panels, int index);

}  // namespace tevcli
