// tevlcd play: a video, an animation, a folder of pictures or raw frames
// from a pipe, streamed to the panel at their pace until they end or a
// signal stops them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "floor/tool_error.h"
#include "pictures/animation.h"
#include "pictures/video_decoder.h"
#include "pictures/video_log.h"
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

// The largest raw frames: as many pixels as a video's.
constexpr std::uint64_t kMaxRawPixels = kMaxVideoPixels;

struct PlayOptions {
  std::string animation;  // a video, a GIF, an animated WebP or a folder of pictures
  std::string rawFrames;  // --raw: a file of frames, "-" for standard input
  std::string size;       // --size WxH of raw frames; empty: the panel's
  FramingOptions framing;
  std::string fps;  // empty: the file's own times
  std::string loop = "1";
  std::string start;     // a video's: where it starts
  std::string duration;  // a video's: how much of it plays
  bool verbose = false;  // FFmpeg's own messages on standard error
};

void AddOptions(CLI::App& verb, PlayOptions& options) {
  CLI::Option* file = verb.add_option(
      "FILE", options.animation,
      "The video (any container and codec FFmpeg reads: MP4, MKV, WebM, MOV ...), the GIF or "
      "animated WebP, or the folder of pictures");
  CLI::Option* raw =
      verb.add_option("--raw", options.rawFrames,
                      "Back-to-back frames of width x height x 3 bytes (RGB888) from SOURCE, a "
                      "file or - for standard input, each sent as soon as it is complete "
                      "unless --fps paces them")
          ->type_name("SOURCE")
          ->excludes(file);
  verb.add_option("--size", options.size,
                  "The --raw frames' width and height as WxH (1280x720), fitted to the panel "
                  "like a picture (default: the panel's)")
      ->type_name("SIZE")
      ->needs(raw);
  verb.add_option("--fps", options.fps,
                  "Frames a second, instead of the file's own times (a folder's pictures: 10 a "
                  "second unless given; raw frames: as they come unless given)")
      ->type_name("N");
  verb.add_option("--loop", options.loop, "Play it N times; 0: until stopped")
      ->default_str("1")
      ->type_name("N");
  verb.add_option("--start", options.start, "Start a video at this time: seconds, or [H:]M:S")
      ->type_name("T");
  verb.add_option("--duration", options.duration,
                  "Play this much of a video each time: seconds, or [H:]M:S")
      ->type_name("T");
  verb.add_flag("--verbose", options.verbose, "Show FFmpeg's own messages on standard error");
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

// A time as seconds ("12.5") or [H:]M:S ("1:02.5"), in microseconds.
std::int64_t Micros(const std::string& text, const std::string& option) {
  double total = 0;
  std::size_t at = 0;
  int parts = 0;
  bool fine = !text.empty();
  while (fine && at <= text.size()) {
    std::size_t end = text.find(':', at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, end - at);
    const bool last = end == text.size();
    char* stop = nullptr;
    errno = 0;
    const double value = std::strtod(part.c_str(), &stop);
    fine = !part.empty() && *stop == '\0' && errno == 0 && std::isfinite(value) && value >= 0 &&
           part.find_first_not_of("0123456789.") == std::string::npos &&
           (last || part.find('.') == std::string::npos) && (parts == 0 || value < 60 || !last);
    total = total * 60 + value;
    ++parts;
    at = end + 1;
    if (last) break;
  }
  if (!fine || parts > 3 || total > 1e9) {
    throw UsageError(option + " takes a time in seconds (12.5) or as [H:]M:S (1:02.5), not " +
                     Given(text));
  }
  return static_cast<std::int64_t>(std::llround(total * 1e6));
}

// --size WxH of raw frames.
std::pair<int, int> RawSize(const std::string& text) {
  const std::size_t by = text.find('x');
  const auto width = by == std::string::npos ? std::nullopt : WholeNumber(text.substr(0, by));
  const auto height = by == std::string::npos ? std::nullopt : WholeNumber(text.substr(by + 1));
  if (!width || !height || *width < 1 || *height < 1 ||
      std::uint64_t(*width) * std::uint64_t(*height) > kMaxRawPixels) {
    throw UsageError("--size takes the frames' width and height as WxH (1280x720), at most " +
                     std::to_string(kMaxRawPixels / 1000000) + " megapixels, not " + Given(text));
  }
  return {*width, *height};
}

// Whether the file is a GIF or a WebP, which play reads as animations of
// pictures; everything else goes to FFmpeg. Throws ToolError for what is
// neither a folder nor a regular file: a FIFO opened to be read would wait
// for a writer for ever.
bool IsPictureAnimation(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return true;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ToolError("'" + path + "' cannot be read: " + std::strerror(errno));
  struct stat status;
  char head[12] = {};
  ssize_t got = -1;
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular) got = pread(fd, head, sizeof head, 0);
  close(fd);
  if (!regular) throw ToolError("'" + path + "' is not a regular file");
  const std::string text(head, got > 0 ? std::size_t(got) : 0);
  return text.rfind("GIF87a", 0) == 0 || text.rfind("GIF89a", 0) == 0 ||
         (text.size() == 12 && text.rfind("RIFF", 0) == 0 && text.substr(8) == "WEBP");
}

// A container FFmpeg reads one still picture from: show is for those.
bool IsStillPicture(const std::string& container) {
  return container == "image2" ||
         (container.size() > 5 && container.compare(container.size() - 5, 5, "_pipe") == 0);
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
  if (!options.size.empty())
    std::tie(settings.rawWidth, settings.rawHeight) = RawSize(options.size);
  if (!options.start.empty()) Micros(options.start, "--start");
  if (!options.duration.empty()) {
    settings.durationMicros = Micros(options.duration, "--duration");
    if (settings.durationMicros == 0) throw UsageError("--duration must be more than 0");
  }
  if (options.animation.empty() && options.rawFrames.empty()) {
    throw UsageError(
        "play needs a FILE (a video, a GIF, an animated WebP or a folder of pictures) or --raw "
        "SOURCE");
  }
  if (!options.rawFrames.empty() && (!options.start.empty() || !options.duration.empty())) {
    throw UsageError("--start and --duration go with a video, not with --raw");
  }
  if (!options.rawFrames.empty() && settings.loops != 1) {
    throw UsageError(
        "--loop cannot go with --raw: frames from a pipe are played once, as they come");
  }
  return settings;
}

int Run(const ToolOptions& tool, const PlayOptions& options) {
  PlaySettings settings = Checked(tool, options);
  // On simulated panels play runs in the simulated world's time: nothing
  // sleeps, and the figures are the same on any machine.
  WorldTime worldTime;
  // Before the library and a video's decoder, which start threads: they
  // must have the signals blocked too.
  SignalWaits waits(tool.simulated() ? &worldTime : nullptr);
  std::optional<Animation> animation;
  std::unique_ptr<VideoDecoder> video;
  SetVideoLogVerbose(options.verbose);
  // The colour too is checked before the frames are read: a bad one touches no panel.
  settings.framing = FramingOf(options.framing);
  if (!options.rawFrames.empty()) {
    // Frames from a pipe are read as they come, once the stream is open.
    if (options.rawFrames != "-") RequireInput(options.rawFrames, false);
  } else {
    RequireInput(options.animation, true);
    if (IsPictureAnimation(options.animation)) {
      if (!options.start.empty() || !options.duration.empty()) {
        throw UsageError(
            "--start and --duration go with a video, not with a GIF, a WebP or a "
            "folder");
      }
      animation = Animation::Open(options.animation);
    } else {
      // Opened and its first frame's stream found now, so that a file that
      // is no video touches no panel.
      video = VideoDecoder::OpenFile(options.animation,
                                     options.start.empty() ? 0 : Micros(options.start, "--start"));
      if (IsStillPicture(video->container())) {
        throw ToolError("'" + options.animation +
                        "' is a single picture, not an animation, a video or a folder of "
                        "pictures; show shows it");
      }
    }
  }
  return RunOnPanels(tool, [&](PanelRun& run) {
    const PlayEnvironment environment{waits, AfterEachFrame(run.session), std::cout, std::cerr,
                                      isatty(STDERR_FILENO) == 1};
    return RunPlay(settings, animation ? &*animation : nullptr, run.library, run.capabilities,
                   environment, std::move(video));
  });
}

}  // namespace

extern const VerbRow kPlayVerb{
    "play",
    "Play a video, an animated GIF or WebP, the pictures of a folder in the order of their "
    "names, or raw RGB888 frames from a file or a pipe, as a stream of frames at their own "
    "pace; Ctrl-C, SIGTERM or SIGHUP stops it",
    Bind<PlayOptions, AddOptions, Run>};

}  // namespace tevcli
