// A picture made into the frame a panel takes: turned, fitted to the panel's
// width and height, and encoded in its pixel format.
#pragma once

#include <cstdint>
#include <vector>

#include "panel/capability.h"
#include "pictures/image_fit.h"
#include "pictures/rgb_image.h"

namespace tevcli {

struct Framing {
  FitMode fit = FitMode::Contain;
  int rotate = 0;  // clockwise degrees: 0, 90, 180 or 270
  Rgb background;  // around a contained picture
};

// Throws ToolError when the panel's pixel format is not one this tool makes.
std::vector<std::uint8_t> PanelFrame(const RgbImage& picture, const PanelCapability& panel,
                                     const Framing& framing);

}  // namespace tevcli
