// A picture made into the frame a panel takes: turned, fitted to the panel's
// width and height, and encoded in its pixel format.
#pragma once

#include <cstdint>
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

}  // namespace tevcli
