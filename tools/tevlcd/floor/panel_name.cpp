/*
 * Tests for TEVLCD_ALL_PANELS first; any other index is printed as its number.
 */
#include "floor/panel_name.h"

#include "tevlcd.h"

namespace tevcli {

std::string PanelName(int index) {
  return index == TEVLCD_ALL_PANELS ? "every panel" : "panel " + std::to_string(index);
}

}  // namespace tevcli
