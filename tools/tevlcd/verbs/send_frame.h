// What the verbs that send one frame share (show, fill, pattern, raw): the
// frame made for the panel at --index, or for every panel with --all (which
// must then agree on size and format), sent, and what was sent printed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "panel/capability.h"
#include "verbs/tool_options.h"

namespace tevcli {

// Makes the frame for `target`; throws ToolError when it cannot.
using FrameFor = std::function<std::vector<std::uint8_t>(const PanelCapability& target)>;

// Returns the exit status. Throws ToolError when no panel can take the frame.
int SendOneFrame(const ToolOptions& tool, const FrameFor& frameFor);

}  // namespace tevcli
