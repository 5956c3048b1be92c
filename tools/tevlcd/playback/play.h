// play: the frames of an animation sent over streams, one a panel, each
// frame at its due time.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "cli/command_line.h"
#include "panel/capability.h"
#include "panel/panel_library.h"
#include "pictures/animation.h"
#include "playback/play_clock.h"

namespace tevcli {

struct PlayEnvironment {
  PlayClock& clock;
  // Called after every frame: a simulated session keeps its records bounded.
  std::function<void(std::uint64_t framesSent)> afterFrame;
  std::ostream& out;        // the closing line
  std::ostream& progress;   // the progress line
  bool progressOnTerminal;  // rewrite the progress line in place
};

// Plays `animation` on the panel of options.index (every panel with
// TEVLCD_ALL_PANELS) options.loops times (0: until a signal), or without an
// animation the raw frames of options.rawFrames as they come. SIGINT, SIGTERM
// and SIGHUP end it cleanly. `capabilities` receives the capability
// document's panels. Returns the exit status: 1 when raw input ended inside
// a frame (after the whole frames went out), else 0. Throws ToolError when
// there is no such panel, a picture does not decode, or a stream function
// fails.
int RunPlay(const Options& options, const Animation* animation, const PanelLibrary& library,
            std::vector<PanelCapability>& capabilities, const PlayEnvironment& environment);

// The animation's frames, made before the first goes out, then sent each at
// its due time to `indexes`.
void PlayAnimation(const Options& options, const Animation& animation,
                   const PanelCapability& target, const std::vector<int>& indexes,
                   const PanelLibrary& library, const PlayEnvironment& environment);

}  // namespace tevcli
