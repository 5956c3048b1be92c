// A picture made into the frame a panel takes: turned, fitted to the panel's
// width and height, and encoded in its pixel format.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "panel/capability.h"
#include "panel/pixel_format.h"
#include "pictures/image_fit.h"
#include "pictures/panel_picture.h"

namespace tevcli {

// The panel's pixel format; throws ToolError when it is not one this tool
// makes.
PixelFormat ProducedFormat(const PanelCapability& panel);

// Throws ToolError for a pixel format the tool does not make, or a picture
// that turns out damaged.
std::vector<std::uint8_t> PanelFrame(const Picture& picture, const PanelCapability& panel,
                                     const Framing& framing);

// A frame of the panel's `format` as it is to be seen, its width and height
// swapped when `rotate` is a quarter turn, turned clockwise by `rotate` to
// the panel's `width` x `height`; nullopt when `frame` is not one frame long.
std::optional<std::vector<std::uint8_t>> TurnedFrame(const std::vector<std::uint8_t>& frame,
                                                     PixelFormat format, int width, int height,
                                                     int rotate);

// Every colour value of a frame of `format` times `percent` / 100.
void ScaleFrameBrightness(std::vector<std::uint8_t>& frame, PixelFormat format, double percent);

}  // namespace tevcli
