#include "panel/panel_frame.h"

#include "floor/tool_error.h"

namespace tevcli {

PixelFormat ProducedFormat(const PanelCapability& panel) {
  const auto format = ParsePixelFormat(panel.format);
  if (!format) {
    throw ToolError("the panel's pixel format '" + panel.format +
                    "' is not one this tool can produce; send a prepared frame with raw");
  }
  return *format;
}

std::vector<std::uint8_t> PanelFrame(const Picture& picture, const PanelCapability& panel,
                                     const Framing& framing) {
  const PixelFormat format = ProducedFormat(panel);
  return EncodeFrame(PanelPicture(picture, panel.width, panel.height, framing), format);
}

}  // namespace tevcli
