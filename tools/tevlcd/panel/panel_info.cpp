/*
 * Builds the panel list by asking the library for one index after another, copying each answer's
 * fixed-size text fields into strings.
 */
#include "panel/panel_info.h"

#include "floor/panel_name.h"
#include "floor/tool_error.h"
#include "panel/open_streams.h"

namespace tevcli {
namespace {

// A text field, read no further than its end even without its NUL.
template <std::size_t N>
std::string Field(const char (&field)[N]) {
  std::size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

}  // namespace

std::vector<PanelInfo> ListPanels(const PanelLibrary& library) {
  library.requirePanelInfo();
  std::vector<PanelInfo> panels;
  for (int index = 0; index < TEVLCD_MAX_PANELS; ++index) {
    TevlcdPanelInfo info = {};
    // The struct carries its own size into the call, with its other fields zeroed.
    info.size = sizeof info;
    const std::int32_t result = library.GetPanelInfo(index, &info);
    // The first index without a panel ends the list normally, so no panels gives an empty list;
    // any other error throws and the entries gathered so far are dropped.
    if (result == TEVLCD_ERROR_NO_SUCH_PANEL) break;
    if (result != TEVLCD_OK) {
      throw ToolError("GetPanelInfo for " + PanelName(index) +
                      " failed: " + StreamResultText(result));
    }
    panels.push_back({index, Field(info.model), Field(info.format), info.width, info.height,
                      Field(info.firmware), Field(info.path)});
  }
  return panels;
}

}  // namespace tevcli
