#include "panel/panel_frame.h"

#include "cli/tool_error.h"
#include "panel/pixel_format.h"

namespace tevcli {

std::vector<std::uint8_t> PanelFrame(const RgbImage& picture, const PanelCapability& panel,
                                     const Framing& framing) {
  const auto format = ParsePixelFormat(panel.format);
  if (!format) {
    throw ToolError("the panel's pixel format '" + panel.format +
                    "' is not one this tool can produce; send a prepared frame with raw");
  }
  return EncodeFrame(Fit(Rotate(picture, framing.rotate), panel.width, panel.height, framing.fit,
                         framing.background),
                     *format);
}

}  // namespace tevcli
