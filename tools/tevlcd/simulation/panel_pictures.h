// What each simulated panel displays, as panel-<index>.png: the last frame
// its bulk pipe received, decoded in the pixel format and size that the
// capability document gives for it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "panel/capability.h"

namespace tevcli {

// `frames` by panel index (null: no frame received). Says on `out` what was
// written for each panel that received a frame, or why nothing was.
// Throws ToolError when a picture cannot be written.
void WritePanelPictures(const std::vector<const std::vector<std::uint8_t>*>& frames,
                        const std::vector<PanelCapability>& capabilities,
                        const std::string& directory, std::ostream& out);

}  // namespace tevcli
