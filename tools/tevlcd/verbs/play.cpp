// tevlcd play: an animation, a folder of pictures or raw frames from a pipe,
// streamed to the panel at their pace until they end or a signal stops them.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "pictures/animation.h"
#include "playback/play.h"
#include "simulation/world_time.h"
#include "verbs/framing_options.h"
#include "verbs/input_file.h"
#include "verbs/option_values.h"
#include "verbs/panel_run.h"
#include "verbs/verb.h"
#include "waits/signal_waits.h"

namespace tevcli {
namespace {

constexpr double kMinFramesPerSecond = 0.001;
constexpr double kMaxFramesPerSecond = 1000;

struct PlayOptions {
  std::string animation;  // a GIF or a folder of pictures
  std::string rawFrames;  // --raw: a file of frames, "-" for standard input
  FramingOptions framing;
  std::string fps;  // empty: the GIF's delays
  std::string loop = "1";
};

void AddOptions(CLI::App& verb, PlayOptions& options) {
  CLI::Option* file =
      verb.add_option("FILE", options.animation, "The GIF, or the folder of pictures");
  verb.add_option("--raw", options.rawFrames,
                  "Back-to-back frames of width x height x 3 bytes (RGB888) from SOURCE, a "
                  "file or - for standard input, each sent as soon as it is complete")
      ->type_name("SOURCE")
      ->excludes(file);
  verb.add_option("--fps", options.fps,
                  "Frames a second, instead of the GIF's delays (a folder's pictures: 10 a "
                  "second unless given)")
      ->type_name("N");
  verb.add_option("--loop", options.loop, "Play it N times; 0: until stopped")
      ->default_str("1")
      ->type_name("N");
  AddFramingOptions(verb, options.framing);
}

double FramesPerSecond(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  const double fps = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(fps) ||
      fps < kMinFramesPerSecond || fps > kMaxFramesPerSecond) {
    throw UsageError("--fps takes a number of frames a second from 0.001 to 1000, not " +
                     Given(text));
  }
  return fps;
}

// Throws UsageError for a wrong value or a wrong mix of them.
PlaySettings Checked(const ToolOptions& tool, const PlayOptions& options) {
  CheckFraming(options.framing);
  PlaySettings settings;
  settings.index = tool.index;
  settings.realPanels = !tool.simulated();
  settings.json = tool.json;
  settings.rotate = RotationGiven(options.framing.rotate);
  settings.brightness = tool.brightness;
  settings.loops =
      WholeNumberIn(options.loop, 0, 1000000000 - 1, "--loop takes a whole number from 0");
  settings.fps = FramesPerSecond(options.fps);
  settings.rawFrames = options.rawFrames;
  if (options.animation.empty() && options.rawFrames.empty()) {
    throw UsageError("play needs a FILE (a GIF or a folder of pictures) or --raw SOURCE");
  }
  if (!options.rawFrames.empty() && settings.loops != 1) {
    throw UsageError(
        "--loop cannot go with --raw: frames from a pipe are played once, as they come");
  }
  return settings;
}

int Run(const ToolOptions& tool, const PlayOptions& options) {
  PlaySettings settings = Checked(tool, options);
  std::optional<Animation> animation;
  if (!options.rawFrames.empty()) {
    // Frames from a pipe are read as they come, once the stream is open.
    if (options.rawFrames != "-") RequireInput(options.rawFrames, false);
  } else {
    RequireInput(options.animation, true);
    // The colour too is checked before the pictures are read: a bad one touches no panel.
    settings.framing = FramingOf(options.framing);
    animation = Animation::Open(options.animation);
  }
  // On simulated panels play runs in the simulated world's time: nothing
  // sleeps, and the figures are the same on any machine.
  WorldTime worldTime;
  // Before the library, which may start threads: they must have the
  // signals blocked too.
  SignalWaits waits(tool.simulated() ? &worldTime : nullptr);
  return RunOnPanels(tool, [&](PanelRun& run) {
    const PlayEnvironment environment{waits, AfterEachFrame(run.session), std::cout, std::cerr,
                                      isatty(STDERR_FILENO) == 1};
    return RunPlay(settings, animation ? &*animation : nullptr, run.library, run.capabilities,
                   environment);
  });
}

}  // namespace

extern const VerbRow kPlayVerb{
    "play",
    "Play an animated GIF, the pictures of a folder in the order of their names, or raw RGB888 "
    "frames from a file or a pipe, as a stream of frames; Ctrl-C, SIGTERM or SIGHUP stops it",
    Bind<PlayOptions, AddOptions, Run>};

}  // namespace tevcli
