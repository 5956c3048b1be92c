// What the verbs that send one frame share (show, fill, pattern, raw): the
// frame made for the panel at --index, or for every panel with --all (which
// must then agree on size and format), turned as the panel is mounted,
// dimmed by --brightness, sent, and what was sent printed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "panel/capability.h"
#include "verbs/tool_options.h"

namespace tevcli {

// Makes the frame for `target`, turned clockwise by `rotate`; throws
// ToolError when it cannot.
using FrameFor =
    std::function<std::vector<std::uint8_t>(const PanelCapability& target, int rotate)>;

// The turn is `rotate` when given, else the panel's own from its settings.
// Returns the exit status. Throws ToolError when no panel can take the frame.
int SendOneFrame(const ToolOptions& tool, const FrameFor& frameFor,
                 std::optional<int> rotate = std::nullopt);

}  // namespace tevcli
