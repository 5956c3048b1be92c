// play: the frames of an animation sent over streams, one a panel, each
// frame at its due time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "panel/capability.h"
#include "panel/panel_library.h"
#include "pictures/animation.h"
#include "pictures/image_fit.h"
#include "pictures/video_decoder.h"
#include "waits/signal_waits.h"

namespace tevcli {

// What plays, where, and how.
struct PlaySettings {
  int index = 0;                     // TEVLCD_ALL_PANELS: every panel
  bool realPanels = true;            // a panel that is there but may not be opened is named
  bool json = false;                 // the closing line as one JSON object
  Framing framing;                   // how the pictures are fitted
  std::optional<int> rotate;         // --rotate; without it, as the panel's settings say
  std::optional<double> brightness;  // percent; without it, the pixels as they are
  double fps = 0;                    // 0: the GIF's delays
  int loops = 1;                     // 0: until stopped
  std::string rawFrames;  // without an animation: a file of frames, "-" for standard input
  int rawWidth = 0;       // the raw frames' size; 0: the panel's
  int rawHeight = 0;
  std::int64_t durationMicros = 0;  // a video's: how much of it plays each loop; 0: all
};

struct PlayEnvironment {
  // Paces the frames, in real time or the simulated world's, and takes the
  // signals that stop play.
  SignalWaits& waits;
  // Called after every frame: a simulated session keeps its records bounded.
  std::function<void(std::uint64_t framesSent)> afterFrame;
  std::ostream& out;        // the closing line
  std::ostream& progress;   // the progress line
  bool progressOnTerminal;  // rewrite the progress line in place
};

// Plays `animation`, or `video` when there is one, on the panel of settings.index (every panel with
// TEVLCD_ALL_PANELS) settings.loops times (0: until a signal), or without an
// animation the raw frames of settings.rawFrames as they come. SIGINT, SIGTERM
// and SIGHUP, taken by the environment's waits, end it cleanly. `capabilities` receives the
// capability document's panels. Returns the exit status: 1 when raw input ended inside a frame
// (after the whole frames went out), else 0. Throws ToolError when there is no such panel, a
// picture does not decode, or a stream function fails.
int RunPlay(const PlaySettings& settings, const Animation* animation, const PanelLibrary& library,
            std::vector<PanelCapability>& capabilities, const PlayEnvironment& environment,
            std::unique_ptr<VideoDecoder> video = nullptr);

}  // namespace tevcli
