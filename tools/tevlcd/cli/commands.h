// The verbs, run on a loaded library.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "panel/capability.h"
#include "panel/panel_frame.h"
#include "panel/panel_library.h"
#include "pictures/animation.h"
#include "pictures/rgb_image.h"

namespace tevcli {

// What a verb sends, read from the command line and from files before the
// library is loaded, so that a bad argument touches no panel.
struct CommandInput {
  std::optional<Picture> picture;      // show: decoded once the panel's size is known
  Rgb colour;                          // fill
  std::vector<std::uint8_t> raw;       // raw
  std::optional<Animation> animation;  // play
};

// The colour a --background or fill argument names. Throws ToolError for an
// unknown colour.
Rgb ColourArgument(const std::string& text);

// How show and play turn and fit their pictures.
Framing FramingOf(const Options& options);

// With real panels, when none could be counted: why a panel that is there
// may not be opened, naming the udev rule that would let this user open it.
std::optional<std::string> LockedPanelHint();

// The panel a frame goes to: the one at `index`, or with TEVLCD_ALL_PANELS
// the first of them, which must then all agree on size and format since they
// get the same bytes. Throws ToolError when there is no such panel; with real
// panels (`realPanels`), a panel that is there but may not be opened is
// named, with the udev rule.
PanelCapability TargetOf(const std::vector<PanelCapability>& panels, int index, bool realPanels);

// The panel indexes a frame for `index` reaches.
std::vector<int> IndexesOf(const std::vector<PanelCapability>& panels, int index);

// Throws ToolError for a missing or unreadable file or an unknown colour.
CommandInput ReadCommandInput(const Options& options);

// Runs the verb; play has RunPlay instead. `capabilities` receives the
// capability document's panels when the verb read it. The result goes to
// `out`, hints to `err`. Throws ToolError when no panel can take the frame.
void RunCommand(const Options& options, const CommandInput& input, const PanelLibrary& library,
                std::vector<PanelCapability>& capabilities, std::ostream& out, std::ostream& err);

}  // namespace tevcli
