// The verbs, run on a loaded library.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "capability.h"
#include "command_line.h"
#include "panel_library.h"
#include "rgb_image.h"

namespace tevcli {

// What a verb sends, read from the command line and from files before the
// library is loaded, so that a bad argument touches no panel.
struct CommandInput {
  RgbImage image;                 // show
  Rgb colour;                     // fill
  std::vector<std::uint8_t> raw;  // raw
};

// Throws ToolError for a missing or unreadable file or an unknown colour.
CommandInput ReadCommandInput(const Options& options);

// Runs the verb. `capabilities` receives the capability document's panels
// when the verb read it. Throws ToolError when no panel can take the frame.
void RunCommand(const Options& options, const CommandInput& input, const PanelLibrary& library,
                std::vector<PanelCapability>& capabilities, std::ostream& out);

}  // namespace tevcli
