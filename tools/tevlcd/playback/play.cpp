#include "playback/play.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "floor/json_text.h"
#include "floor/panel_name.h"
#include "floor/tool_error.h"
#include "panel/open_streams.h"
#include "panel/panel_frame.h"
#include "panel/panel_settings.h"
#include "panel/panel_target.h"
#include "panel/pixel_format.h"
#include "pictures/brightness.h"
#include "pictures/panel_picture.h"
#include "playback/frame_supply.h"
#include "playback/preparing_line.h"
#include "playback/raw_frames.h"
#include "playback/video_frames.h"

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

// SIGINT, SIGTERM and SIGHUP each stop play: the first that the waits take.
class PlayStop {
 public:
  explicit PlayStop(SignalWaits& waits) : waits_(waits) {}

  // Waits until `dueMicros`; false when a signal stops play, now or before.
  bool waitUntil(std::uint64_t dueMicros) {
    if (signal_ == 0 && waits_.waitUntil(dueMicros) != Wake::Due) signal_ = waits_.lastSignal();
    return signal_ == 0;
  }
  // True once a signal has come; one that waits is taken now.
  bool stopped() { return !waitUntil(0); }
  // The signal taken, as a person would name it: "Ctrl-C", "SIGTERM",
  // "SIGHUP"; and by its symbol: "SIGINT", "SIGTERM", "SIGHUP". Null when
  // none was taken.
  const char* name() const { return signal_ == SIGINT ? "Ctrl-C" : symbol(); }
  const char* symbol() const { return SignalSymbol(signal_); }

 private:
  SignalWaits& waits_;
  int signal_ = 0;
};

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
std::vector<double> FrameIntervals(const PlaySettings& settings, const Animation& animation) {
  std::vector<double> intervals;
  for (std::size_t i = 0; i < animation.size(); ++i) {
    const auto delay = animation.delayMillis(i);
    if (settings.fps > 0) {
      intervals.push_back(1e6 / settings.fps);
    } else if (delay) {
      intervals.push_back(*delay * 1000.0);
    } else {
      intervals.push_back(1e6 / kFolderFramesPerSecond);
    }
  }
  return intervals;
}

// The panel's frames of the animation, made ahead on every core.
FrameSupply PlayedFrames(const PlaySettings& settings, const Animation& animation,
                         const PanelCapability& target) {
  const PixelFormat format = ProducedFormat(target);
  const Framing framing = settings.framing;
  return FrameSupply(
      animation.size(), FrameSize(format, target.width, target.height),
      std::uint64_t(settings.loops), FrameSupply::DefaultThreads(),
      [&animation, target, framing, format, brightness = settings.brightness](std::size_t i) {
        RgbImage picture = animation.panelPicture(i, target.width, target.height, framing);
        if (brightness) ScaleBrightness(picture, *brightness);
        return EncodeFrame(std::move(picture), format);
      },
      animation.workingBytes());
}

std::string Destination(const std::vector<int>& indexes, bool all) {
  if (all) return PanelName(TEVLCD_ALL_PANELS) + " (" + std::to_string(indexes.size()) + ")";
  return PanelName(indexes.front());
}

// What the summary says of the source: its own rate (0: it has none) and,
// for a video, the frames dropped to keep to its times.
struct SourceFigures {
  double framesPerSecond = 0;
  bool drops = false;
  std::uint64_t dropped = 0;
};

// The closing line, or with --json one object:
// {"frames": N, "panels": [i, ...], "seconds": S, "frames_per_second": R,
//  "virtual_time": B, "stopped_by": null or "SIGINT", "SIGTERM", "SIGHUP",
//  "dropped": N, "source_frames_per_second": R or null}
void PrintSummary(const PlaySettings& settings, const RateMeter& rate,
                  const std::vector<int>& indexes, const PlayStop& stop, bool virtualTime,
                  std::ostream& out, const SourceFigures& source = {}) {
  const char* signal = stop.symbol();
  if (settings.json) {
    // To the microsecond, and the rate to a thousandth, as the line says them.
    const auto rounded = [](double value, double parts) {
      return std::round(value * parts) / parts;
    };
    out << JsonText(Json{
               {"frames", rate.frames},
               {"panels", indexes},
               {"seconds", rounded(rate.known() ? rate.spanSeconds() : 0, 1e6)},
               {"frames_per_second", rate.known() ? Json(rounded(rate.perSecond(), 1e3)) : Json()},
               {"virtual_time", virtualTime},
               {"stopped_by", signal ? Json(signal) : Json()},
               {"dropped", source.dropped},
               {"source_frames_per_second",
                source.framesPerSecond > 0 ? Json(rounded(source.framesPerSecond, 1e3)) : Json()}})
        << "\n";
    return;
  }
  std::string line = signal ? std::string("stopped by ") + stop.name() + " after " : "played ";
  line +=
      FramesText(rate.frames) + " to " + Destination(indexes, settings.index == TEVLCD_ALL_PANELS);
  if (rate.known()) {
    line += "; " + Fixed(rate.perSecond(), 1) + " frames a second over " +
            Fixed(rate.spanSeconds(), 3) + " s" + (virtualTime ? " of virtual time" : "");
  }
  if (source.drops) line += "; " + FramesText(source.dropped) + " dropped";
  out << line << "\n";
}

// play --raw: each frame goes out as soon as it has arrived, or at its due
// time with --fps. 1 when the input ended inside a frame, after the whole
// frames were sent.
int PlayRawFrames(const PlaySettings& settings, const PanelCapability& target,
                  const std::vector<int>& indexes, const PanelLibrary& library,
                  const PlayEnvironment& environment, PlayStop& stop) {
  const auto format = ParsePixelFormat(target.format);
  if (!format) {
    throw ToolError("the panel's pixel format '" + target.format +
                    "' has no frame size known to this tool");
  }
  // The frames come as RGB888 of their own size, fitted to the panel's
  // unless they have its size and nothing turns them.
  const int rawWidth = settings.rawWidth > 0 ? settings.rawWidth : target.width;
  const int rawHeight = settings.rawHeight > 0 ? settings.rawHeight : target.height;
  // Frames of another size are fitted and turned as a picture is; frames of
  // the panel's size are only turned.
  const bool fitted = rawWidth != target.width || rawHeight != target.height;
  const std::size_t frameBytes = std::size_t(rawWidth) * std::size_t(rawHeight) * 3;
  SignalWaits& waits = environment.waits;
  RawFrameReader reader(settings.rawFrames, frameBytes, waits.descriptor());
  OpenStreams streams(library, indexes);
  ProgressLine progress(environment.progress, environment.progressOnTerminal, 0);
  RateMeter rate;
  std::vector<std::uint8_t> frame;
  double due = double(waits.nowMicros());
  while (reader.next(frame) == RawFrameReader::Result::Frame) {
    if (settings.fps > 0 && !stop.waitUntil(static_cast<std::uint64_t>(due + 0.5))) break;
    if (fitted) {
      frame = EncodeFrame(PanelPictureOfRgb(frame.data(), rawWidth, rawHeight, target.width,
                                            target.height, settings.framing),
                          *format);
    }
    rate.frameStarted(waits.nowMicros());
    if (!fitted && settings.framing.rotate != 0) {
      frame = *TurnedFrame(frame, *format, target.width, target.height, settings.framing.rotate);
    }
    if (settings.brightness) ScaleFrameBrightness(frame, *format, *settings.brightness);
    streams.send(frame, rate.frames);
    if (environment.afterFrame) environment.afterFrame(rate.frames);
    progress.show(rate, false);
    if (settings.fps > 0) {
      due += 1e6 / settings.fps;
      const double now = double(waits.nowMicros());
      if (now > due) due = now;
    }
  }
  // The reading ends at a signal too: it is taken here.
  const bool stopped = stop.stopped();
  streams.close();
  progress.end(rate);
  PrintSummary(settings, rate, indexes, stop, waits.isVirtual(), environment.out);
  if (reader.leftOver() != 0 && !stopped) {
    environment.progress << "tevlcd: " << reader.name()
                         << " ended inside a frame: " << reader.leftOver() << " of its "
                         << frameBytes << " bytes came and were not sent (frames of " << rawWidth
                         << " x " << rawHeight
                         << " RGB888 were read; --size WxH gives their size)\n";
    return 1;
  }
  return 0;
}

// The animation's frames, made ahead while the first go out, then sent each
// at its due time to `indexes`.
void PlayAnimation(const PlaySettings& settings, const Animation& animation,
                   const PanelCapability& target, const std::vector<int>& indexes,
                   const PanelLibrary& library, const PlayEnvironment& environment,
                   PlayStop& stop) {
  if (!animation.warning().empty()) environment.progress << animation.warning() << "\n";
  const std::vector<double> intervals = FrameIntervals(settings, animation);
  FrameSupply frames = PlayedFrames(settings, animation, target);
  const std::size_t frameCount = animation.size();

  SignalWaits& waits = environment.waits;
  if (stop.stopped()) {
    // Stopped before a frame went out: no stream to open.
    PrintSummary(settings, RateMeter(), indexes, stop, waits.isVirtual(), environment.out);
    return;
  }
  OpenStreams streams(library, indexes);
  ProgressLine progress(environment.progress, environment.progressOnTerminal,
                        std::uint64_t(settings.loops) * frameCount);
  PreparingLine preparing(environment.progress, environment.progressOnTerminal);
  RateMeter rate;
  double due = double(waits.nowMicros());
  const std::uint64_t loops = std::uint64_t(settings.loops);  // 0: until stopped
  for (std::uint64_t loop = 0; loops == 0 || loop < loops; ++loop) {
    for (std::size_t i = 0; i < frameCount && !stop.stopped(); ++i) {
      const std::vector<std::uint8_t>& frame = frames.next(preparing.callback());
      preparing.end();
      if (!stop.waitUntil(static_cast<std::uint64_t>(due + 0.5))) break;
      rate.frameStarted(waits.nowMicros());
      streams.send(frame, rate.frames);
      if (environment.afterFrame) environment.afterFrame(rate.frames);
      const bool last = loops != 0 && loop + 1 == loops && i + 1 == frameCount;
      progress.show(rate, last);
      due += intervals[i];
      // A frame that went out late does not make the ones after it hurry.
      const double now = double(waits.nowMicros());
      if (now > due) due = now;
    }
    if (stop.stopped()) break;
  }
  streams.close();
  progress.end(rate);
  SourceFigures source;
  if (frameCount > 0 && animation.delayMillis(0)) {
    double total = 0;
    for (std::size_t i = 0; i < frameCount; ++i) total += *animation.delayMillis(i);
    if (total > 0) source.framesPerSecond = frameCount * 1000.0 / total;
  }
  PrintSummary(settings, rate, indexes, stop, waits.isVirtual(), environment.out, source);
}

// A video's frames, each at its presentation time (or --fps's), decoded a
// few ahead. A frame whose time has passed by the time it could go out,
// because the link or the decoding fell behind, is dropped rather than sent
// late, so that the video keeps its pace; the first frame always goes.
void PlayVideo(const PlaySettings& settings, std::unique_ptr<VideoDecoder> decoder,
               const PanelCapability& target, const std::vector<int>& indexes,
               const PanelLibrary& library, const PlayEnvironment& environment, PlayStop& stop) {
  SourceFigures source{decoder->framesPerSecond(), true, 0};
  VideoFrames frames(std::move(decoder), target.width, target.height, settings.framing,
                     ProducedFormat(target), std::uint64_t(settings.loops), settings.durationMicros,
                     settings.brightness);
  SignalWaits& waits = environment.waits;
  OpenStreams streams(library, indexes);
  ProgressLine progress(environment.progress, environment.progressOnTerminal, 0);
  RateMeter rate;
  VideoFrames::Timed frame;
  std::uint64_t index = 0;  // frames taken, sent or dropped
  double start = 0;         // when the first frame is due
  while (!stop.stopped()) {
    const VideoFrames::Result got = frames.next(frame, 50);
    if (got == VideoFrames::Result::NotYet) continue;
    if (got == VideoFrames::Result::End) break;
    if (index == 0) start = double(waits.nowMicros());
    const double perFrame = settings.fps > 0 ? 1e6 / settings.fps : 0;
    const double due =
        settings.fps > 0 ? start + double(index) * perFrame : start + double(frame.micros);
    const double ends = settings.fps > 0 ? due + perFrame : start + double(frame.endMicros);
    ++index;
    if (rate.frames > 0 && double(waits.nowMicros()) >= ends) {
      ++source.dropped;
      continue;
    }
    if (!stop.waitUntil(static_cast<std::uint64_t>(due + 0.5))) break;
    rate.frameStarted(waits.nowMicros());
    streams.send(frame.bytes, rate.frames);
    if (environment.afterFrame) environment.afterFrame(rate.frames);
    progress.show(rate, false);
  }
  streams.close();
  progress.end(rate);
  const std::string warning = frames.warning();
  if (!warning.empty()) environment.progress << "tevlcd: " << warning << "\n";
  PrintSummary(settings, rate, indexes, stop, waits.isVirtual(), environment.out, source);
}

}  // namespace

int RunPlay(const PlaySettings& settings, const Animation* animation, const PanelLibrary& library,
            std::vector<PanelCapability>& capabilities, const PlayEnvironment& environment,
            std::unique_ptr<VideoDecoder> video) {
  // A signal that came since the waits were made, also while the frames are
  // made, ends play cleanly at the next look.
  PlayStop stop(environment.waits);
  library.requireStreams();
  capabilities = ReadCapabilities(library);
  const PanelCapability target = TargetOf(capabilities, settings.index, settings.realPanels);
  const std::vector<int> indexes = IndexesOf(capabilities, settings.index);
  PlaySettings turned = settings;
  turned.framing.rotate = PanelsRotation(library, settings.index, settings.rotate);
  if (video) {
    PlayVideo(turned, std::move(video), target, indexes, library, environment, stop);
    return 0;
  }
  if (animation == nullptr) {
    return PlayRawFrames(turned, target, indexes, library, environment, stop);
  }
  PlayAnimation(turned, *animation, target, indexes, library, environment, stop);
  return 0;
}

}  // namespace tevcli
