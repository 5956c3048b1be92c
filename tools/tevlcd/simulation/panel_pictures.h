// What each simulated panel displays, as panel-<index>.png: the last frame
// its bulk pipe received, decoded in the pixel format and size that the
// capability document gives for it. Each picture is written under another
// name and renamed into place, so that a viewer never reads part of one.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "panel/capability.h"
#include "simulation/simulated_session.h"

namespace tevcli {

// `frames` by panel index (null: no frame received). Says on `out` what was
// written for each panel that received a frame, or why nothing was.
// Throws ToolError when a picture cannot be written.
void WritePanelPictures(const std::vector<const std::vector<std::uint8_t>*>& frames,
                        const std::vector<PanelCapability>& capabilities,
                        const std::string& directory, std::ostream& out);

// What a run that goes on until stopped calls after each frame on simulated
// panels: the records folded (as AfterEachFrame does), then the picture of
// each panel that received a frame written at once, so that a viewer of the
// folder shows the panels live. Only a panel whose frame came is written,
// and the dashboard sends no frame that is the same as the one before.
// `capabilities` is read at each frame. Throws ToolError when a picture
// cannot be written; says on `out` why a frame cannot be shown.
std::function<void(std::uint64_t framesSent)> AfterEachFrameShown(
    SimulatedSession* session, const std::vector<PanelCapability>& capabilities,
    const std::string& directory, std::ostream& out);

}  // namespace tevcli
