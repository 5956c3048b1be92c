// The tool's command line: one verb, its arguments, and the options that
// choose the library, the panels and the simulated world.
#pragma once

#include <optional>
#include <string>

#include "pictures/image_fit.h"

namespace tevcli {

enum class Verb { Count, Caps, Show, Fill, Pattern, Raw, Play, Sensors, Dashboard };

constexpr int kAllPanels = 255;  // the library's index for every attached panel
constexpr int kMaxSimulatedPanels = 50;

struct Options {
  Verb verb = Verb::Count;
  std::string library;       // empty: the default for real or simulated panels
  int simulatedPanels = -1;  // -1: real panels
  std::string outDir = ".";
  bool trace = false;
  std::string pcap;  // empty: no capture
  int index = 0;     // kAllPanels with --all

  std::string image;  // show
  // show and play
  FitMode fit = FitMode::Contain;
  int rotate = 0;
  std::string background = "black";
  std::string colour;     // fill
  std::string rawFile;    // raw
  std::string animation;  // play: a GIF or a folder of pictures
  double fps = 0;         // 0: the GIF's delays
  int loops = 1;          // 0: until Ctrl-C
  bool json = false;      // sensors: as JSON

  // dashboard
  std::string theme;       // a file or a theme's name; empty: the built-in default
  bool once = false;       // one frame, then exit
  std::string valuesFile;  // fixed sensor values and time instead of the machine's

  bool simulated() const { return simulatedPanels >= 0; }
};

// nullopt when the tool is to run with `options`; otherwise the exit status
// to end with at once: 0 after --help, 2 after a usage error (its message on
// standard error).
std::optional<int> ParseCommandLine(int argc, char** argv, Options& options);

}  // namespace tevcli
