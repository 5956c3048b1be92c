// The tool's command line: one verb, its arguments, and the options that
// choose the library, the panels and the simulated world.
#pragma once

#include <optional>
#include <string>

#include "pictures/image_fit.h"
#include "tevlcd.h"

namespace tevcli {

enum class Verb { Count, Caps, List, Show, Fill, Pattern, Raw, Play, Sensors, Dashboard };

// No more simulated panels than the library can keep.
constexpr int kMaxSimulatedPanels = TEVLCD_MAX_PANELS;

struct Options {
  Verb verb = Verb::Count;
  std::string library;       // empty: the default for real or simulated panels
  int simulatedPanels = -1;  // -1: real panels
  std::string outDir = ".";
  std::string trace;  // empty: no trace; "-": standard error
  bool traceFull = false;
  std::string pcap;  // empty: no capture
  int index = 0;     // TEVLCD_ALL_PANELS with --all
  bool json = false;

  std::string image;  // show
  // show and play
  FitMode fit = FitMode::Contain;
  int rotate = 0;
  std::string background = "black";
  std::string colour;     // fill
  std::string rawFile;    // raw
  bool force = false;     // raw: send a file of any length
  std::string animation;  // play: a GIF or a folder of pictures
  std::string rawFrames;  // play --raw: a file of frames, "-" for standard input
  double fps = 0;         // 0: the GIF's delays
  int loops = 1;          // 0: until interrupted

  // dashboard
  std::string theme;       // a file or a theme's name; empty: the built-in default
  bool once = false;       // one frame, then exit
  std::string valuesFile;  // fixed sensor values and time instead of the machine's

  bool simulated() const { return simulatedPanels >= 0; }
  bool allPanels() const { return index == TEVLCD_ALL_PANELS; }
};

// nullopt when the tool is to run with `options`; otherwise the exit status
// to end with at once: 0 after --help, 2 after a usage error (its message on
// standard error).
std::optional<int> ParseCommandLine(int argc, char** argv, Options& options);

}  // namespace tevcli
