// How the tool names a panel in what it says.
#pragma once

#include <string>

namespace tevcli {

// "panel 2"; "every panel" for the index that stands for all of them
// (TEVLCD_ALL_PANELS).
std::string PanelName(int index);

}  // namespace tevcli
