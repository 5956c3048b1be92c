#include "dashboard/dashboard.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "dashboard/drawn_inputs.h"
#include "dashboard/history.h"
#include "dashboard/renderer.h"
#include "dashboard/widgets/text.h"
#include "floor/panel_name.h"
#include "floor/tool_error.h"
#include "panel/open_streams.h"
#include "panel/panel_frame.h"
#include "panel/panel_settings.h"
#include "panel/panel_target.h"
#include "panel/pixel_format.h"
#include "pictures/brightness.h"
#include "tevlcd.h"
#include "waits/panel_wait.h"

namespace tevcli {
namespace {

// The streams to the panels the dashboard draws on; a panel that goes is
// dropped, and once none is left the dashboard waits and opens them anew.
class DashboardStreams {
 public:
  explicit DashboardStreams(const PanelLibrary& library) : library_(library), batch_(library) {}
  ~DashboardStreams() { close(); }
  DashboardStreams(const DashboardStreams&) = delete;
  DashboardStreams& operator=(const DashboardStreams&) = delete;

  // Empty when every stream opened; otherwise why not (none is left open).
  std::string open(const std::vector<int>& indexes) {
    for (const int index : indexes) {
      const std::int32_t result = library_.OpenPanelStream(index);
      if (result != TEVLCD_OK) {
        close();
        return "cannot open a stream to " + PanelName(index) + ": " + StreamResultText(result);
      }
      open_.push_back(index);
    }
    return {};
  }

  bool empty() const { return open_.empty(); }
  std::size_t size() const { return open_.size(); }

  // Sends to every open stream; returns how many panels took the frame,
  // and what went wrong, one line a panel, in `problems`.
  std::size_t send(const std::vector<std::uint8_t>& frame, std::vector<std::string>& problems) {
    batch_.send(open_, frame.data(), frame.size());
    const std::vector<std::int32_t>& results = batch_.results();
    std::size_t took = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const std::int32_t result = results[i];
      if (result == TEVLCD_OK) ++took;
      if (result != TEVLCD_OK)
        problems.push_back(PanelName(open_[i]) + " took no frame: " + StreamResultText(result));
      // The library has closed the stream of a panel that is gone.
      if (result != TEVLCD_ERROR_DEVICE_GONE) open_[kept++] = open_[i];
    }
    open_.resize(kept);
    return took;
  }

  void close() {
    for (const int index : open_) library_.ClosePanelStream(index);
    open_.clear();
  }

 private:
  const PanelLibrary& library_;
  std::vector<int> open_;
  StreamBatch batch_;
};

// How one frame ended.
enum class FrameEnd {
  Shown,     // every panel has it: sent, or the same as the one they show
  NotShown,  // some panel did not take it
  GivenUp,   // a signal came while it was drawn
};

class Dashboard {
 public:
  Dashboard(const DashboardRun& run, std::vector<PanelCapability>& capabilities)
      : run_(run), capabilities_(capabilities), streams_(run.library), theme_(run.loadTheme()) {
    if (run_.themeRead) run_.themeRead(theme_);
    history_.follow(theme_);
    history_.prime(run_.sensors.past());
  }

  DashboardTotals loop() {
    std::uint64_t due = run_.waits.nowMicros();
    for (;;) {
      if (!streams_.empty()) takeUpReturnedPanels();
      if (streams_.empty() && !connect()) {
        if (run_.once) throw ToolError(lastProblem_);
        if (!handle(run_.waits.waitForPanel())) break;
        due = run_.waits.nowMicros();
        continue;
      }
      const FrameEnd end = frame();
      if (run_.once && end == FrameEnd::GivenUp) {
        // Taken at once: a stop ends the run, a reload draws the frame anew.
        if (!handle(run_.waits.waitUntil(run_.waits.nowMicros()))) break;
        continue;
      }
      if (run_.once) {
        if (end != FrameEnd::Shown) throw ToolError(lastProblem_);
        break;
      }
      if (streams_.empty()) continue;  // the panel went: wait for it at once
      due += static_cast<std::uint64_t>(theme_.interval * 1e6);
      // A frame that went out late does not make the ones after it hurry.
      const std::uint64_t now = run_.waits.nowMicros();
      if (now > due) due = now;
      if (!handle(waitForFrame(due))) break;
    }
    streams_.close();
    return totals_;
  }

 private:
  // False on a stop.
  bool handle(Wake wake) {
    if (wake == Wake::Stop) return false;
    if (wake == Wake::Reload || wake == Wake::ThemeChanged) reload();
    if (wake == Wake::Resumed) resume();
    return true;
  }

  // The machine woke from sleep: a panel that stayed attached may have lost
  // its picture and its start-up state, and no news of panels says so.
  // Every panel is taken as plugged in anew; the loop then draws the frame.
  void resume() {
    say("the machine woke from sleep: opening the panels anew");
    streams_.close();
    if (run_.forgetPanels) {
      try {
        run_.forgetPanels();
      } catch (const ToolError& error) {
        // The library is not loaded now, so nothing can be shown any more.
        throw ToolError(std::string(error.what()) + " (loading it again after a sleep)");
      }
    }
    forgetSent();  // the loop opens the streams and sends the frame
  }

  // Waits for the next frame's time. A panel that came or went meanwhile
  // gets the streams opened anew and the frame they showed, at once: a panel
  // unplugged and plugged in again shows without waiting for a new frame.
  Wake waitForFrame(std::uint64_t due) {
    for (;;) {
      const Wake wake = run_.waits.waitUntil(due);
      if (wake != Wake::Panels) return wake;
      if (!reopen()) return Wake::Due;  // the loop then waits for the panel
    }
  }

  // False when no stream is left open.
  bool reopen() {
    std::vector<std::uint8_t> shown = std::move(lastSent_);
    std::optional<std::string> shownInputs = std::exchange(lastInputs_, std::nullopt);
    const int width = width_;
    const int height = height_;
    const int rotation = rotation_;
    const PixelFormat format = format_;
    streams_.close();
    if (!connect()) return false;
    // A panel of another size, format or turn gets a frame drawn for it when due.
    if (!shown.empty() && width == width_ && height == height_ && rotation == rotation_ &&
        format == format_ && send(std::move(shown))) {
      lastInputs_ = std::move(shownInputs);
    }
    return !streams_.empty();
  }

  void say(const std::string& line) { run_.log << "tevlcd: " << line << std::endl; }

  // Says each problem once until things go right again.
  void problem(const std::string& what) {
    lastProblem_ = what;
    if (what != saidProblem_) say(what);
    saidProblem_ = what;
  }

  // With --all, a panel that went while others stayed is looked for every
  // kPanelLookMicros, beside the frames, unless the waits hear it come;
  // when there are more panels than streams, every stream is opened anew.
  void takeUpReturnedPanels() {
    if (run_.index != TEVLCD_ALL_PANELS || streams_.size() >= panelsWanted_) return;
    if (run_.waits.hearsPanels()) return;
    const std::uint64_t now = run_.waits.nowMicros();
    if (now < nextLook_) return;
    nextLook_ = now + kPanelLookMicros;
    std::size_t attached = 0;
    try {
      attached = ReadCapabilities(run_.library).size();
    } catch (const ToolError&) {
      return;
    }
    if (attached <= streams_.size()) return;
    streams_.close();
    connect();
  }

  bool connect() {
    try {
      capabilities_ = ReadCapabilities(run_.library);
      const PanelCapability target = TargetOf(capabilities_, run_.index, run_.realPanels);
      const auto format = ParsePixelFormat(target.format);
      if (!format) {
        throw ToolError("the panel's pixel format '" + target.format +
                        "' is not one the dashboard can draw");
      }
      std::vector<int> indexes;
      for (const PanelCapability& panel : capabilities_) {
        if (run_.index == TEVLCD_ALL_PANELS || panel.index == run_.index)
          indexes.push_back(panel.index);
      }
      // Before the streams open: a failure leaves none open.
      const int rotation = RotationFor(theme_);
      const std::string failure = streams_.open(indexes);
      if (!failure.empty()) throw ToolError(failure);
      panelsWanted_ = indexes.size();
      format_ = *format;
      if (!renderer_ || target.width != width_ || target.height != height_ ||
          rotation != rotation_) {
        width_ = target.width;
        height_ = target.height;
        rotation_ = rotation;
        makeRenderer();
      }
    } catch (const ToolError& error) {
      // With --once the run ends on it, and its message says it.
      if (run_.once) {
        lastProblem_ = error.what();
      } else {
        problem(std::string(error.what()) + "; waiting for it");
      }
      return false;
    }
    if (!run_.once && !started_) {
      // For the service's log: what runs, and that it is running.
      std::ostringstream line;
      line << "drawing " << theme_.file << " on " << PanelName(run_.index) << ", a frame every "
           << theme_.interval << " s";
      say(line.str());
    } else if (!saidProblem_.empty()) {
      say("drawing on " + PanelName(run_.index) + " again");
    }
    started_ = true;
    saidProblem_.clear();
    forgetSent();  // a panel that is back shows nothing yet
    return true;
  }

  void forgetSent() {
    lastSent_.clear();
    lastInputs_.reset();
  }

  // The canvas turned on the panel: --rotate, else the theme's, else the
  // panel's settings. Throws ToolError for broken settings.
  int RotationFor(const Theme& theme) const {
    return PanelsRotation(run_.library, run_.index, run_.rotate ? run_.rotate : theme.rotate);
  }

  void makeRenderer() {
    renderer_ = std::make_unique<Renderer>(theme_, width_, height_, rotation_);
  }

  void reload() {
    try {
      Theme theme = run_.loadTheme();
      const int rotation = renderer_ ? RotationFor(theme) : rotation_;
      theme_ = std::move(theme);
      rotation_ = rotation;
      if (run_.themeRead) run_.themeRead(theme_);
      history_.follow(theme_);
      warned_.clear();
      warnedPatterns_.clear();
      fontsChecked_ = false;
      if (renderer_) makeRenderer();
      lastInputs_.reset();
      say("reloaded the theme " + theme_.file);
    } catch (const ToolError& error) {
      say(std::string(error.what()) + "; keeping the theme in use");
    }
  }

  // Each unknown font, unknown sensor, and time pattern that makes too much text,
  // once. A name is unknown once every source has answered.
  void warnAbout(const SensorValues& values) {
    if (!fontsChecked_) {
      fontsChecked_ = true;
      for (const std::string& warning : FontWarnings(theme_)) say(theme_.file + ": " + warning);
    }
    for (const std::string& name : theme_.sensors()) {
      if (!values.complete || values.find(name) != nullptr || !warned_.insert(name).second) {
        continue;
      }
      if (!run_.valuesFile.empty()) {
        say(theme_.file + ": sensor '" + name + "' is not in the values file " + run_.valuesFile +
            ", drawn as " + kNoValue + "; give it a value there under [values]");
      } else {
        say(theme_.file + ": unknown sensor '" + name + "', drawn as " + kNoValue +
            "; tevlcd sensors lists the sensors there are");
      }
    }
    for (const Widget& w : theme_.widgets) {
      for (const std::string& pattern : OverlongPatterns(w.shows, values.localTime)) {
        if (!warnedPatterns_.insert(pattern).second) continue;
        say(theme_.file + ": the time pattern '" + pattern + "' makes more than " +
            std::to_string(kLongestClockText) + " bytes of text, drawn as " + kNoValue);
      }
    }
  }

  // Draws and sends one frame. A frame that reached some panels counts as sent.
  FrameEnd frame() {
    const SensorValues values = run_.sensors.take();
    warnAbout(values);
    history_.add(values);
    std::string inputs = DrawnInputs(theme_, values, history_);
    if (!lastSent_.empty() && lastInputs_ && inputs == *lastInputs_) {
      ++totals_.framesUnchanged;
      return FrameEnd::Shown;
    }
    const RgbImage* drawn =
        renderer_->render(values, history_, [this] { return run_.waits.signalWaiting(); });
    if (drawn == nullptr) return FrameEnd::GivenUp;
    lastInputs_ = std::move(inputs);
    ++totals_.framesDrawn;
    std::vector<std::uint8_t> frame = EncodeFrame(*drawn, format_);
    ScaleFrameBrightness(frame, format_, brightness());
    // Other inputs can still draw the same pixels (47.4 and 47.3 both show as "47").
    if (frame == lastSent_) {
      ++totals_.framesUnchanged;
      return FrameEnd::Shown;
    }
    return send(std::move(frame)) ? FrameEnd::Shown : FrameEnd::NotShown;
  }

  // What the frames are dimmed to: --brightness, else the theme's.
  double brightness() const {
    return run_.brightness.value_or(theme_.brightness.value_or(kFullBrightness));
  }

  // Sends a frame to every open stream; true when every panel took it.
  bool send(std::vector<std::uint8_t> frame) {
    std::vector<std::string> problems;
    const std::size_t streams = streams_.size();
    const std::size_t took = streams_.send(frame, problems);
    for (std::size_t i = 0; i < problems.size(); ++i) {
      // With --once a frame a panel did not take ends the run, on the last
      // problem as its message.
      if (run_.once && i + 1 == problems.size()) {
        lastProblem_ = problems[i];
      } else {
        problem(problems[i] + (streams_.empty() && !run_.once ? "; waiting for it" : ""));
      }
    }
    if (took > 0) {
      ++totals_.framesSent;
      if (run_.afterFrame) run_.afterFrame(totals_.framesSent);
    }
    if (took < streams) {
      forgetSent();  // send it again next time
      return false;
    }
    lastSent_ = std::move(frame);
    return true;
  }

  const DashboardRun& run_;
  std::vector<PanelCapability>& capabilities_;
  DashboardStreams streams_;
  Theme theme_;
  History history_;
  std::unique_ptr<Renderer> renderer_;
  int width_ = 0;
  int height_ = 0;
  int rotation_ = 0;  // clockwise, of the drawn canvas on the panel
  PixelFormat format_ = PixelFormat::Rgb888;
  std::vector<std::uint8_t> lastSent_;
  // What lastSent_ was drawn from; none once the theme or the panel changed
  // (a theme without widgets draws from no inputs at all).
  std::optional<std::string> lastInputs_;
  std::set<std::string> warned_;  // unknown sensors
  std::set<std::string> warnedPatterns_;
  bool fontsChecked_ = false;  // each unknown font said once a theme
  std::string lastProblem_;
  std::string saidProblem_;
  bool started_ = false;          // the first panel was found
  std::size_t panelsWanted_ = 0;  // the streams opened at the last connect
  std::uint64_t nextLook_ = 0;
  DashboardTotals totals_;
};

}  // namespace

DashboardTotals RunDashboard(const DashboardRun& run, std::vector<PanelCapability>& capabilities) {
  run.library.requireStreams();
  Dashboard dashboard(run, capabilities);
  return dashboard.loop();
}

}  // namespace tevcli
