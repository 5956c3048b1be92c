#include "playback/play.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/tool_error.h"
#include "panel/open_streams.h"
#include "panel/panel_frame.h"
#include "panel/pixel_format.h"
#include "playback/frame_supply.h"
#include "playback/interrupt.h"
#include "playback/preparing_line.h"
#include "playback/raw_frames.h"

namespace tevcli {
namespace {

// A folder's pictures, which carry no delays, go at this rate unless --fps says otherwise.
constexpr double kFolderFramesPerSecond = 10.0;

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string FramesText(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

// Frames a second from the first frame's start to the last one's: n frames
// span n - 1 intervals.
struct RateMeter {
  std::uint64_t frames = 0;
  std::uint64_t firstMicros = 0;
  std::uint64_t lastMicros = 0;

  void frameStarted(std::uint64_t at) {
    if (frames++ == 0) firstMicros = at;
    lastMicros = at;
  }
  bool known() const { return frames >= 2 && lastMicros > firstMicros; }
  double perSecond() const { return (frames - 1) * 1e6 / double(lastMicros - firstMicros); }
  double spanSeconds() const { return double(lastMicros - firstMicros) / 1e6; }
};

// The progress line on standard error, at most a few times a second of real
// time whatever the clock that paces the frames.
class ProgressLine {
 public:
  ProgressLine(std::ostream& out, bool onTerminal, std::uint64_t total)
      : out_(out), onTerminal_(onTerminal), total_(total) {}
  ~ProgressLine() { end(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The first and the last frame are always shown.
  void show(const RateMeter& rate, bool last) {
    const auto now = std::chrono::steady_clock::now();
    const auto every = onTerminal_ ? std::chrono::milliseconds(100) : std::chrono::seconds(1);
    if (rate.frames > 1 && !last && now - shownAt_ < every) return;
    shownAt_ = now;
    shownFrames_ = rate.frames;
    std::string text = "frame " + std::to_string(rate.frames);
    if (total_ != 0) text += "/" + std::to_string(total_);
    if (rate.known()) text += ", " + Fixed(rate.perSecond(), 1) + " frames a second";
    if (onTerminal_) {
      // Padded, so that a shorter line leaves nothing of a longer one behind.
      out_ << "\r" << text << std::string(text.size() < 48 ? 48 - text.size() : 0, ' ');
      open_ = true;
    } else {
      out_ << text << "\n";
    }
    out_.flush();
  }

  // Shows the last frame sent, if it is not shown yet, and ends the line.
  void end(const RateMeter& rate) {
    if (rate.frames != shownFrames_) show(rate, true);
    end();
  }

 private:
  void end() {
    if (open_) out_ << "\n";
    open_ = false;
  }

  std::ostream& out_;
  bool onTerminal_;
  std::uint64_t total_;  // 0: endless
  bool open_ = false;    // a line is on the terminal without its newline
  std::uint64_t shownFrames_ = 0;
  std::chrono::steady_clock::time_point shownAt_;
};

// How long each frame stays, in microseconds.
std::vector<double> FrameIntervals(const Options& options, const Animation& animation) {
  std::vector<double> intervals;
  for (std::size_t i = 0; i < animation.size(); ++i) {
    const auto delay = animation.delayMillis(i);
    if (options.fps > 0) {
      intervals.push_back(1e6 / options.fps);
    } else if (delay) {
      intervals.push_back(*delay * 1000.0);
    } else {
      intervals.push_back(1e6 / kFolderFramesPerSecond);
    }
  }
  return intervals;
}

// The panel's frames of the animation, made ahead on every core.
FrameSupply PlayedFrames(const Options& options, const Animation& animation,
                         const PanelCapability& target) {
  const PixelFormat format = ProducedFormat(target);
  const Framing framing = FramingOf(options);
  return FrameSupply(
      animation.size(), FrameSize(format, target.width, target.height),
      std::uint64_t(options.loops), FrameSupply::DefaultThreads(),
      [&animation, target, framing, format](std::size_t i) {
        return EncodeFrame(animation.panelPicture(i, target.width, target.height, framing), format);
      },
      animation.workingBytes());
}

std::string Destination(const std::vector<int>& indexes, bool all) {
  if (all) return "every panel (" + std::to_string(indexes.size()) + ")";
  return "panel " + std::to_string(indexes.front());
}

// The closing line, or with --json one object:
// {"frames": N, "panels": [i, ...], "seconds": S, "frames_per_second": R,
//  "virtual_time": B, "stopped_by": null or "SIGINT", "SIGTERM", "SIGHUP"}
void PrintSummary(const Options& options, const RateMeter& rate, const std::vector<int>& indexes,
                  const PlayClock& clock, std::ostream& out) {
  const bool stopped = CatchInterrupt::interrupted();
  if (options.json) {
    const char* signal = CatchInterrupt::signalSymbol();
    // To the microsecond, and the rate to a thousandth, as the line says them.
    const auto rounded = [](double value, double parts) {
      return std::round(value * parts) / parts;
    };
    out << JsonText(Json{
               {"frames", rate.frames},
               {"panels", indexes},
               {"seconds", rounded(rate.known() ? rate.spanSeconds() : 0, 1e6)},
               {"frames_per_second", rate.known() ? Json(rounded(rate.perSecond(), 1e3)) : Json()},
               {"virtual_time", clock.isVirtual()},
               {"stopped_by", signal ? Json(signal) : Json()}})
        << "\n";
    return;
  }
  std::string line =
      stopped ? std::string("stopped by ") + CatchInterrupt::signalName() + " after " : "played ";
  line += FramesText(rate.frames) + " to " + Destination(indexes, options.allPanels());
  if (rate.known()) {
    line += "; " + Fixed(rate.perSecond(), 1) + " frames a second over " +
            Fixed(rate.spanSeconds(), 3) + " s" + (clock.isVirtual() ? " of virtual time" : "");
  }
  out << line << "\n";
}

// play --raw: each frame goes out as soon as it has arrived, or at its due
// time with --fps. 1 when the input ended inside a frame, after the whole
// frames were sent.
int PlayRawFrames(const Options& options, const PanelCapability& target,
                  const std::vector<int>& indexes, const PanelLibrary& library,
                  const PlayEnvironment& environment) {
  const auto format = ParsePixelFormat(target.format);
  if (!format) {
    throw ToolError("the panel's pixel format '" + target.format +
                    "' has no frame size known to this tool");
  }
  const std::size_t frameBytes = FrameSize(*format, target.width, target.height);
  PlayClock& clock = environment.clock;
  RawFrameReader reader(options.rawFrames, frameBytes);
  OpenStreams streams(library, indexes);
  ProgressLine progress(environment.progress, environment.progressOnTerminal, 0);
  RateMeter rate;
  std::vector<std::uint8_t> frame;
  double due = double(clock.nowMicros());
  while (reader.next(frame) == RawFrameReader::Result::Frame) {
    if (options.fps > 0) {
      clock.waitUntil(static_cast<std::uint64_t>(due + 0.5));
      if (CatchInterrupt::interrupted()) break;
    }
    rate.frameStarted(clock.nowMicros());
    streams.send(frame, rate.frames);
    if (environment.afterFrame) environment.afterFrame(rate.frames);
    progress.show(rate, false);
    if (options.fps > 0) {
      due += 1e6 / options.fps;
      const double now = double(clock.nowMicros());
      if (now > due) due = now;
    }
  }
  streams.close();
  progress.end(rate);
  PrintSummary(options, rate, indexes, clock, environment.out);
  if (reader.leftOver() != 0 && !CatchInterrupt::interrupted()) {
    environment.progress << "tevlcd: " << reader.name()
                         << " ended inside a frame: " << reader.leftOver() << " of its "
                         << frameBytes << " bytes came and were not sent\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunPlay(const Options& options, const Animation* animation, const PanelLibrary& library,
            std::vector<PanelCapability>& capabilities, const PlayEnvironment& environment) {
  // From here on a signal ends play cleanly, also while the frames are made.
  const CatchInterrupt interrupt;
  library.requireStreams();
  capabilities = ReadCapabilities(library);
  const PanelCapability target = TargetOf(capabilities, options.index, !options.simulated());
  const std::vector<int> indexes = IndexesOf(capabilities, options.index);
  if (animation == nullptr) return PlayRawFrames(options, target, indexes, library, environment);
  PlayAnimation(options, *animation, target, indexes, library, environment);
  return 0;
}

void PlayAnimation(const Options& options, const Animation& animation,
                   const PanelCapability& target, const std::vector<int>& indexes,
                   const PanelLibrary& library, const PlayEnvironment& environment) {
  if (!animation.warning().empty()) environment.progress << animation.warning() << "\n";
  const std::vector<double> intervals = FrameIntervals(options, animation);
  FrameSupply frames = PlayedFrames(options, animation, target);
  const std::size_t frameCount = animation.size();

  PlayClock& clock = environment.clock;
  if (CatchInterrupt::interrupted()) {
    // Stopped before a frame went out: no stream to open.
    PrintSummary(options, RateMeter(), indexes, clock, environment.out);
    return;
  }
  OpenStreams streams(library, indexes);
  ProgressLine progress(environment.progress, environment.progressOnTerminal,
                        std::uint64_t(options.loops) * frameCount);
  PreparingLine preparing(environment.progress, environment.progressOnTerminal);
  RateMeter rate;
  double due = double(clock.nowMicros());
  const std::uint64_t loops = std::uint64_t(options.loops);  // 0: until Ctrl-C
  for (std::uint64_t loop = 0; loops == 0 || loop < loops; ++loop) {
    for (std::size_t i = 0; i < frameCount && !CatchInterrupt::interrupted(); ++i) {
      const std::vector<std::uint8_t>& frame = frames.next(preparing.callback());
      preparing.end();
      clock.waitUntil(static_cast<std::uint64_t>(due + 0.5));
      if (CatchInterrupt::interrupted()) break;
      rate.frameStarted(clock.nowMicros());
      streams.send(frame, rate.frames);
      if (environment.afterFrame) environment.afterFrame(rate.frames);
      const bool last = loops != 0 && loop + 1 == loops && i + 1 == frameCount;
      progress.show(rate, last);
      due += intervals[i];
      // A frame that went out late does not make the ones after it hurry.
      const double now = double(clock.nowMicros());
      if (now > due) due = now;
    }
    if (CatchInterrupt::interrupted()) break;
  }
  streams.close();
  progress.end(rate);
  PrintSummary(options, rate, indexes, clock, environment.out);
}

}  // namespace tevcli
