/*
 * Converts between pictures and the encoded frames of a panel. The format text of a
 * PanelCapability is settled by ProducedFormat before PanelFrame does any picture work, while the
 * other functions take a format already parsed.
 */
#include "panel/panel_frame.h"

#include "floor/tool_error.h"
#include "pictures/brightness.h"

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

std::optional<std::vector<std::uint8_t>> TurnedFrame(const std::vector<std::uint8_t>& frame,
                                                     PixelFormat format, int width, int height,
                                                     int rotate) {
  // For a 480 x 1920 panel and a rotate of 90 or 270, the frame is decoded as 1920 x 480 and the
  // turn makes it 480 x 1920.
  const bool quarter = rotate % 180 == 90;
  std::optional<RgbImage> seen =
      DecodeFrame(frame, format, quarter ? height : width, quarter ? width : height);
  if (!seen) return std::nullopt;
  // Checked after decoding, so that an unturned frame has its length verified too.
  if (rotate == 0) return frame;
  return EncodeFrame(ApplyTurn(std::move(*seen), Turn{1, rotate}), format);
}

void ScaleFrameBrightness(std::vector<std::uint8_t>& frame, PixelFormat format, double percent) {
  switch (format) {
    case PixelFormat::Rgb888:
      ScaleBrightness(frame.data(), frame.size(), percent);
      break;
  }
}

}  // namespace tevcli
