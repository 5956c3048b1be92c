// What the library says about the attached panels, read from the capability
// document it appends to a document of ours.
#pragma once

#include <string>
#include <vector>

#include "panel/panel_library.h"

namespace tevcli {

struct PanelCapability {
  int index = 0;
  std::string model;   // the "key" attribute
  std::string format;  // e.g. "RGB888"
  int width = 0;
  int height = 0;
};

// One entry per "device" element, in document order. Throws ToolError when
// the document is not shaped as expected.
std::vector<PanelCapability> ReadCapabilities(const PanelLibrary& library);

// The document as TinyXML prints it; `panels` receives its entries. Throws
// ToolError as ReadCapabilities does.
std::string PrintCapabilities(const PanelLibrary& library, std::vector<PanelCapability>* panels);

}  // namespace tevcli
