// The attached panels as GetPanelInfo describes them, for list.
#pragma once

#include <string>
#include <vector>

#include "panel/panel_library.h"

namespace tevcli {

struct PanelInfo {
  int index = 0;
  std::string model;
  std::string format;
  int width = 0;
  int height = 0;
  std::string firmware;  // empty when the panel did not answer
  std::string path;
};

// Every panel, asked for by index from 0 until there is none. Throws
// ToolError when the library lacks GetPanelInfo or answers with an error.
std::vector<PanelInfo> ListPanels(const PanelLibrary& library);

}  // namespace tevcli
