// The dashboard loop over simulated panels, in the test's own time: what the
// panels receive frame after frame, through unplug and replug, a reload of
// the theme and a stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

#include "dashboard/dashboard.h"
#include "dashboard/renderer.h"
#include "floor/tool_error.h"
#include "held_source.h"
#include "panel/panel_library.h"
#include "platform/sim/sim_world.h"
#include "sensors/command_source.h"
#include "tevlcd.h"

namespace tevdashtest {
namespace {

using tevcli::Wake;

// A theme whose frame shows the value of `cpu.load` as a bar, so that a new
// value is a new frame.
const char* const kBarTheme = R"(
width = 320
height = 240
[[widget]]
type = "bar"
sensor = "cpu.load"
x = 0
y = 0
width = 320
height = 240
)";

// Hands out the values the test sets.
class SetSensors : public tevcli::SensorSource {
 public:
  std::string name() const override { return "set by the test"; }
  std::uint64_t intervalMicros() const override { return 1000000; }
  tevcli::SensorValues read() override {
    ++reads;
    tevcli::SensorValues values;
    values.readings["cpu.load"] = {"CPU load", "%", "test", load, {}};
    return values;
  }
  double load = 10;
  int reads = 0;
};

// Waits in the test's time: each wait runs the test's step for it, which
// may change the world and says how the wait ends.
class ScriptedWaits : public tevcli::Waits {
 public:
  std::uint64_t nowMicros() override { return now; }
  Wake waitUntil(std::uint64_t due) override {
    frameWaits.push_back(due - now);
    now = std::max(now, due);
    return onFrameWait ? onFrameWait(int(frameWaits.size())) : Wake::Stop;
  }
  Wake waitForPanel() override {
    ++panelWaits;
    now += 1000000;
    return onPanelWait ? onPanelWait(panelWaits) : Wake::Stop;
  }
  bool hearsPanels() const override { return hears; }
  bool signalWaiting() override {
    ++signalChecks;
    return signalled;
  }
  bool hears = false;      // the waits end with Wake::Panels as panels come and go
  bool signalled = false;  // a signal waits to be taken
  int signalChecks = 0;
  std::uint64_t now = 0;
  std::vector<std::uint64_t> frameWaits;  // how long each wait for a frame was
  int panelWaits = 0;
  std::function<Wake(int)> onFrameWait;
  std::function<Wake(int)> onPanelWait;
};

class DashboardLoop : public ::testing::Test {
 protected:
  // A world of `panels` panels and the library over it.
  void start(int panels) {
    tevsim::World& world = tevsim::world();
    world.reset();
    for (int i = 0; i < panels; ++i) world.addPanel();
    library_ = std::make_unique<tevcli::PanelLibrary>(TEVLCD_SIM_LIBRARY);
  }
  void TearDown() override {
    if (library_) library_->unload();
    tevcli::ReleaseFonts();
  }
  // The dashboard closed its streams, and after the library's teardown
  // nothing it opened is left.
  void expectNothingLeftOpen() {
    const std::vector<std::uint8_t> frame(320 * 240 * 3);
    for (const tevsim::Panel& panel : tevsim::world().panels()) {
      EXPECT_EQ(library_->SendStreamFrame(panel.id, frame.data(), std::int32_t(frame.size())),
                TEVLCD_ERROR_NOT_OPEN)
          << "panel " << panel.id;
    }
    library_->unload();
    EXPECT_TRUE(tevsim::world().openHandles().empty());
  }

  // The sensors are the test's own, read at every frame, unless `gatherer` gives others.
  tevcli::DashboardTotals run(int index = 0, bool once = false,
                              tevcli::SensorGatherer* gatherer = nullptr) {
    tevcli::SensorGatherer eachFrame({sensorsHeld_}, tevcli::Gathering::EachFrame);
    const tevcli::DashboardRun run{*library_,
                                   gatherer != nullptr ? *gatherer : eachFrame,
                                   waits_,
                                   [this] {
                                     ++loads_;
                                     return tevcli::ParseTheme(themeText_, "bar.toml", ".");
                                   },
                                   index,
                                   once,
                                   false,
                                   out_,
                                   log_,
                                   {},
                                   {},
                                   rotate_,
                                   brightness_,
                                   {},
                                   [this] {
                                     ++panelsForgotten_;
                                     library_->reload();
                                   }};
    return tevcli::RunDashboard(run, capabilities_);
  }

  static std::size_t FramesReceived(int panel) {
    return tevsim::world().panel(panel).bulkTransfers().size();
  }

  std::unique_ptr<tevcli::PanelLibrary> library_;
  std::shared_ptr<SetSensors> sensorsHeld_ = std::make_shared<SetSensors>();
  SetSensors& sensors_ = *sensorsHeld_;
  ScriptedWaits waits_;
  std::optional<int> rotate_;         // --rotate
  std::optional<double> brightness_;  // --brightness
  std::string themeText_ = kBarTheme;
  int loads_ = 0;
  int panelsForgotten_ = 0;
  std::ostringstream out_;
  std::ostringstream log_;
  std::vector<tevcli::PanelCapability> capabilities_;
};

TEST_F(DashboardLoop, AFrameTheSameAsTheLastIsNotSent) {
  start(2);
  // Values 10, 10, 50, 50, 50, 10: three different frames in six.
  const double loads[] = {10, 10, 50, 50, 50, 10};
  waits_.onFrameWait = [&](int wait) {
    if (wait == 6) return Wake::Stop;
    sensors_.load = loads[wait];
    return Wake::Due;
  };
  const tevcli::DashboardTotals totals = run();
  EXPECT_EQ(totals.framesSent, 3u);
  EXPECT_EQ(totals.framesUnchanged, 3u);
  EXPECT_EQ(totals.framesDrawn, 3u) << "what would draw the same is not drawn again";
  EXPECT_EQ(sensors_.reads, 6);
  EXPECT_EQ(FramesReceived(0), 3u);
  EXPECT_EQ(FramesReceived(1), 0u) << "only the panel at the index";
  const auto bulk = tevsim::world().panel(0).bulkTransfers();
  ASSERT_EQ(bulk.size(), 3u);
  EXPECT_NE(bulk[0].bytes, bulk[1].bytes);
  EXPECT_EQ(bulk[0].bytes, bulk[2].bytes);
  EXPECT_EQ(bulk[0].bytes.size(), 320u * 240u * 3u);
  // One second between frames, as the theme gives none.
  for (const std::uint64_t wait : waits_.frameWaits) EXPECT_EQ(wait, 1000000u);
  // Stopped: the stream is closed and nothing of the library's is left open.
  expectNothingLeftOpen();
  EXPECT_EQ(log_.str(), "tevlcd: drawing bar.toml on panel 0, a frame every 1 s\n");
}

TEST_F(DashboardLoop, FollowsThePanelThroughUnplugAndReplug) {
  start(1);
  waits_.onFrameWait = [&](int wait) {
    sensors_.load = 10 + wait;  // every frame new
    if (wait == 2) tevsim::world().unplug(0);
    return wait == 6 ? Wake::Stop : Wake::Due;
  };
  // Gone for two waits, then back.
  waits_.onPanelWait = [&](int wait) {
    if (wait == 2) tevsim::world().replug(0, false);
    return Wake::Due;
  };
  const tevcli::DashboardTotals totals = run();
  EXPECT_EQ(waits_.panelWaits, 2);
  EXPECT_EQ(FramesReceived(0), 2u + 4u) << "two before the unplug, four after the replug";
  EXPECT_EQ(totals.framesSent, 6u);
  // Said once each: gone, and back.
  const std::string log = log_.str();
  EXPECT_EQ(log,
            "tevlcd: drawing bar.toml on panel 0, a frame every 1 s\n"
            "tevlcd: panel 0 took no frame: device gone (the panel was unplugged); waiting for "
            "it\n"
            "tevlcd: no panel is attached; waiting for it\n"
            "tevlcd: drawing on panel 0 again\n")
      << log;
  expectNothingLeftOpen();
}

// With nothing new to send the dashboard does not learn that the panel went;
// the first new frame finds the stream gone, opens it anew and still reaches
// the panel.
TEST_F(DashboardLoop, TheFirstNewFrameAfterAReplugReachesThePanel) {
  start(1);
  waits_.onFrameWait = [&](int wait) {
    if (wait == 1) tevsim::world().replug(0);
    if (wait == 3) sensors_.load = 70;
    return wait == 4 ? Wake::Stop : Wake::Due;
  };
  waits_.onPanelWait = [](int) { return Wake::Stop; };
  const tevcli::DashboardTotals totals = run();
  EXPECT_EQ(FramesReceived(0), 2u);
  EXPECT_EQ(totals.framesSent, 2u);
  EXPECT_EQ(totals.framesUnchanged, 2u);
  EXPECT_EQ(waits_.panelWaits, 0) << "the panel was there when the stream was opened anew";
  EXPECT_EQ(log_.str(),
            "tevlcd: drawing bar.toml on panel 0, a frame every 1 s\n"
            "tevlcd: panel 0 took no frame: device gone (the panel was unplugged); waiting for "
            "it\n"
            "tevlcd: drawing on panel 0 again\n");
}

// Heard coming back, the panel is shown at once what it showed, though
// nothing on the frame changed: no new reading, the same bytes.
TEST_F(DashboardLoop, APanelHeardComingBackIsShownItsFrameAtOnce) {
  start(1);
  waits_.hears = true;
  waits_.onFrameWait = [&](int wait) {
    if (wait == 1) {
      tevsim::world().replug(0);
      return Wake::Panels;
    }
    return wait == 4 ? Wake::Stop : Wake::Due;
  };
  waits_.onPanelWait = [](int) { return Wake::Stop; };
  const tevcli::DashboardTotals totals = run();
  const auto bulk = tevsim::world().panel(0).bulkTransfers();
  ASSERT_EQ(bulk.size(), 2u) << "the frame, and the same again after the replug";
  EXPECT_EQ(bulk[1].bytes, bulk[0].bytes);
  EXPECT_EQ(totals.framesSent, 2u);
  EXPECT_EQ(totals.framesDrawn, 1u);
  EXPECT_EQ(totals.framesUnchanged, 2u) << "the frames due after it are still not sent";
  EXPECT_EQ(sensors_.reads, 3) << "one a frame due, none for the resend";
  // The resend did not move the frames' times: one second apart.
  EXPECT_EQ(waits_.frameWaits, (std::vector<std::uint64_t>{1000000, 0, 1000000, 1000000}));
  EXPECT_EQ(waits_.panelWaits, 0);
  EXPECT_EQ(log_.str(), "tevlcd: drawing bar.toml on panel 0, a frame every 1 s\n");
  expectNothingLeftOpen();
}

// Heard going, the panel is waited for at once, before a frame finds it
// gone; heard coming back, it is drawn on again.
TEST_F(DashboardLoop, APanelHeardGoingIsWaitedForAndHeardComingBack) {
  start(1);
  waits_.hears = true;
  waits_.onFrameWait = [&](int wait) {
    if (wait == 1) {
      tevsim::world().unplug(0);
      return Wake::Panels;
    }
    return wait == 3 ? Wake::Stop : Wake::Due;
  };
  waits_.onPanelWait = [&](int wait) {
    if (wait == 1) return Wake::Due;  // the wait's bound: still gone
    tevsim::world().replug(0, false);
    return Wake::Panels;
  };
  run();
  EXPECT_EQ(waits_.panelWaits, 2);
  EXPECT_EQ(FramesReceived(0), 1u + 1u) << "one before the unplug, one after the replug";
  EXPECT_EQ(log_.str(),
            "tevlcd: drawing bar.toml on panel 0, a frame every 1 s\n"
            "tevlcd: no panel is attached; waiting for it\n"
            "tevlcd: drawing on panel 0 again\n");
  expectNothingLeftOpen();
}

TEST_F(DashboardLoop, EveryPanelWithAll) {
  start(2);
  waits_.onFrameWait = [&](int wait) {
    sensors_.load = 20 + wait;
    return wait == 2 ? Wake::Stop : Wake::Due;
  };
  run(TEVLCD_ALL_PANELS);
  EXPECT_EQ(FramesReceived(0), 2u);
  EXPECT_EQ(FramesReceived(1), 2u);
  EXPECT_EQ(tevsim::world().panel(0).bulkTransfers().back().bytes,
            tevsim::world().panel(1).bulkTransfers().back().bytes);
}

// With --all, the panel that stayed keeps getting frames while the other
// is gone, and the one that comes back is taken up again.
TEST_F(DashboardLoop, WithAllAPanelThatComesBackIsTakenUpAgain) {
  start(2);
  waits_.onFrameWait = [&](int wait) {
    sensors_.load = 20 + wait;
    if (wait == 1) tevsim::world().unplug(1);
    if (wait == 3) tevsim::world().replug(1);
    return wait == 5 ? Wake::Stop : Wake::Due;
  };
  const tevcli::DashboardTotals totals = run(TEVLCD_ALL_PANELS);
  // Frames 1 to 5: panel 0 all, panel 1 the first and, once back, the last two.
  EXPECT_EQ(FramesReceived(0), 5u);
  EXPECT_EQ(FramesReceived(1), 1u + 2u);
  EXPECT_EQ(totals.framesSent, 5u) << "a frame that reached some panels counts";
  EXPECT_EQ(log_.str(),
            "tevlcd: drawing bar.toml on every panel, a frame every 1 s\n"
            "tevlcd: panel 1 took no frame: device gone (the panel was unplugged)\n"
            "tevlcd: drawing on every panel again\n");
  EXPECT_EQ(waits_.panelWaits, 0);
  EXPECT_EQ(tevsim::world().panel(0).bulkTransfers().back().bytes,
            tevsim::world().panel(1).bulkTransfers().back().bytes);
  expectNothingLeftOpen();
}

// With --all and panels heard, nothing looks for the one that went: it is
// taken up when it is heard coming back, and shown the frame at once.
TEST_F(DashboardLoop, WithAllAPanelHeardComingBackIsTakenUpAtOnce) {
  start(2);
  waits_.hears = true;
  waits_.onFrameWait = [&](int wait) {
    sensors_.load = 20 + wait;
    switch (wait) {
      case 1:
        tevsim::world().unplug(1);
        return Wake::Panels;
      case 2:  // back, but not heard yet
        tevsim::world().replug(1);
        return Wake::Due;
      case 4:
        return Wake::Panels;
      default:
        return wait == 6 ? Wake::Stop : Wake::Due;
    }
  };
  run(TEVLCD_ALL_PANELS);
  // Panel 0: the frames drawn at the start and after waits 2, 3 and 5, and
  // the frame again after each news. Panel 1: the first frame, the frame
  // again when heard back, and the last.
  EXPECT_EQ(FramesReceived(0), 4u + 2u);
  EXPECT_EQ(FramesReceived(1), 1u + 1u + 1u);
  EXPECT_EQ(tevsim::world().panel(0).bulkTransfers().back().bytes,
            tevsim::world().panel(1).bulkTransfers().back().bytes);
  EXPECT_EQ(waits_.panelWaits, 0);
  expectNothingLeftOpen();
}

// What a panel received, in order: each HID report by its command, each
// bulk transfer as "frame".
std::string Received(int panel) {
  std::string seen;
  for (const tevsim::Received& r : tevsim::world().panel(panel).received) {
    char command[8];
    std::snprintf(command, sizeof command, "%02X", r.bytes.size() > 1 ? r.bytes[1] : 0);
    seen += (seen.empty() ? "" : " ") +
            (r.channel == tevsim::Received::Channel::Bulk ? std::string("frame") : command);
  }
  return seen;
}

// A panel that stayed attached through a sleep hears no news of panels; on
// the wake-up every panel is taken as new: its start-up sequence again, and
// the frame it showed, at once, though nothing on it changed.
TEST_F(DashboardLoop, AfterASleepEveryPanelGetsItsStartUpSequenceAndTheFrameAgain) {
  start(2);
  waits_.onFrameWait = [&](int wait) {
    if (wait == 1) return Wake::Resumed;
    return wait == 3 ? Wake::Stop : Wake::Due;
  };
  waits_.onPanelWait = [](int) { return Wake::Stop; };
  const tevcli::DashboardTotals totals = run(TEVLCD_ALL_PANELS);
  EXPECT_EQ(panelsForgotten_, 1);
  for (int panel = 0; panel < 2; ++panel) {
    const std::string once = "D0 51 7F frame 7F";
    EXPECT_EQ(Received(panel), once + " " + once) << "panel " << panel;
    const auto bulk = tevsim::world().panel(panel).bulkTransfers();
    ASSERT_EQ(bulk.size(), 2u);
    EXPECT_EQ(bulk[1].bytes, bulk[0].bytes);
  }
  EXPECT_EQ(totals.framesSent, 2u);
  EXPECT_EQ(totals.framesUnchanged, 1u) << "the frame due after the wake-up is not sent again";
  EXPECT_EQ(waits_.panelWaits, 0);
  EXPECT_EQ(log_.str(),
            "tevlcd: drawing bar.toml on every panel, a frame every 1 s\n"
            "tevlcd: the machine woke from sleep: opening the panels anew\n");
  expectNothingLeftOpen();
}

TEST_F(DashboardLoop, ReloadReadsTheThemeAgainAndKeepsTheOldOneWhenTheNewIsBroken) {
  start(1);
  waits_.onFrameWait = [&](int wait) {
    switch (wait) {
      case 1:  // a new theme: a different colour, so a new frame
        themeText_ = std::string(kBarTheme) + "color = \"#ff0000\"\n";
        return Wake::Reload;
      case 2:  // a broken one
        themeText_ = "width = \"wide\"\n";
        return Wake::Reload;
      case 3:
        return Wake::Due;
      default:
        return Wake::Stop;
    }
  };
  const tevcli::DashboardTotals totals = run();
  EXPECT_EQ(loads_, 3);
  EXPECT_EQ(totals.framesSent, 2u);
  EXPECT_EQ(totals.framesUnchanged, 2u);
  EXPECT_EQ(log_.str(),
            "tevlcd: drawing bar.toml on panel 0, a frame every 1 s\n"
            "tevlcd: reloaded the theme bar.toml\n"
            "tevlcd: bar.toml:1:9: width must be a number; keeping the theme in use\n");
  const auto bulk = tevsim::world().panel(0).bulkTransfers();
  ASSERT_EQ(bulk.size(), 2u);
  // The bar covers the frame: white, then red.
  EXPECT_EQ(std::vector<std::uint8_t>(bulk[0].bytes.begin(), bulk[0].bytes.begin() + 3),
            (std::vector<std::uint8_t>{255, 255, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(bulk[1].bytes.begin(), bulk[1].bytes.begin() + 3),
            (std::vector<std::uint8_t>{255, 0, 0}));
}

// A theme without widgets draws from no inputs at all, so a reload that
// changes only its background is still a new frame.
TEST_F(DashboardLoop, AReloadOfAThemeWithoutWidgetsSendsTheNewFrame) {
  start(1);
  themeText_ = "background = \"#ff0000\"\n";
  waits_.onFrameWait = [&](int wait) {
    if (wait != 1) return Wake::Stop;
    themeText_ = "background = \"#00ff00\"\n";
    return Wake::ThemeChanged;
  };
  const tevcli::DashboardTotals totals = run();
  EXPECT_EQ(totals.framesSent, 2u);
  const auto bulk = tevsim::world().panel(0).bulkTransfers();
  ASSERT_EQ(bulk.size(), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(bulk[1].bytes.begin(), bulk[1].bytes.begin() + 3),
            (std::vector<std::uint8_t>{0, 255, 0}));
  expectNothingLeftOpen();
}

// A signal that comes while a frame is drawn gives the frame up: it is not
// sent, and the frame after it is drawn and sent even with the same values.
TEST_F(DashboardLoop, AFrameIsGivenUpForASignal) {
  start(1);
  std::size_t receivedAfterGivingUp = 0;
  waits_.onFrameWait = [&](int wait) {
    switch (wait) {
      case 1:
        sensors_.load = 50;
        waits_.signalled = true;
        return Wake::Due;
      case 2:
        receivedAfterGivingUp = FramesReceived(0);
        waits_.signalled = false;
        return Wake::Due;
      default:
        return Wake::Stop;
    }
  };
  const tevcli::DashboardTotals totals = run();
  EXPECT_EQ(receivedAfterGivingUp, 1u) << "the frame given up was sent";
  ASSERT_EQ(FramesReceived(0), 2u) << "the frame after it was taken for unchanged";
  const auto bulk = tevsim::world().panel(0).bulkTransfers();
  EXPECT_NE(bulk[0].bytes, bulk[1].bytes);
  EXPECT_EQ(totals.framesSent, 2u);
  EXPECT_EQ(totals.framesDrawn, 2u);
  expectNothingLeftOpen();
}

// With --once, a stop while the frame is drawn ends the run before it is sent.
TEST_F(DashboardLoop, OnceEndsOnAStopWhileItsFrameIsDrawn) {
  start(1);
  waits_.signalled = true;
  const tevcli::DashboardTotals totals = run(0, true);
  EXPECT_EQ(totals.framesSent, 0u);
  EXPECT_EQ(FramesReceived(0), 0u);
  EXPECT_EQ(waits_.frameWaits, (std::vector<std::uint64_t>{0})) << "the signal is taken at once";
  expectNothingLeftOpen();
}

// A theme whose frame shows no value at all still sends its first frame,
// running and with --once.
TEST_F(DashboardLoop, AThemeOfOnlyABackgroundOrAPictureSendsItsFirstFrame) {
  const std::string picture = std::string(TEVLCD_DOCS_THEMES) + "/default.png";
  const std::string themes[] = {
      "background = \"#ff0000\"\n",
      "[[widget]]\ntype = \"picture\"\nfile = \"" + picture + "\"\nwidth = 320\nheight = 240\n",
  };
  for (const std::string& theme : themes) {
    for (const bool once : {false, true}) {
      start(1);
      themeText_ = theme;
      waits_.frameWaits.clear();
      waits_.onFrameWait = [](int wait) { return wait == 3 ? Wake::Stop : Wake::Due; };
      const tevcli::DashboardTotals totals = run(0, once);
      EXPECT_EQ(totals.framesSent, 1u) << theme << (once ? " once" : "");
      ASSERT_EQ(FramesReceived(0), 1u) << theme << (once ? " once" : "");
      const auto bytes = tevsim::world().panel(0).bulkTransfers()[0].bytes;
      if (theme[0] == 'b') {
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3),
                  (std::vector<std::uint8_t>{255, 0, 0}));
      }
      library_->unload();
    }
  }
}

// A frame that a panel did not take is sent again with the next frame, even
// when nothing on it changed.
TEST_F(DashboardLoop, AFrameThatFailedIsSentAgain) {
  start(1);
  std::size_t receivedAfterTheFailure = 0;
  waits_.onFrameWait = [&](int wait) {
    switch (wait) {
      case 1:  // the next frame, new, fails to go out
        sensors_.load = 50;
        tevsim::world().addFault({"WinUsb_WritePipe", 1, tevsim::FaultKind::Error, 31, {}});
        return Wake::Due;
      case 2:
        receivedAfterTheFailure = FramesReceived(0);
        return Wake::Due;
      default:
        return wait == 4 ? Wake::Stop : Wake::Due;
    }
  };
  const tevcli::DashboardTotals totals = run();
  EXPECT_EQ(receivedAfterTheFailure, 1u);
  const auto bulk = tevsim::world().panel(0).bulkTransfers();
  ASSERT_EQ(bulk.size(), 2u) << log_.str();
  EXPECT_NE(bulk[0].bytes, bulk[1].bytes);
  EXPECT_EQ(totals.framesSent, 2u);
  EXPECT_EQ(totals.framesUnchanged, 1u) << "the one after it";
  EXPECT_NE(log_.str().find("panel 0 took no frame: "), std::string::npos) << log_.str();
  expectNothingLeftOpen();
}

// A source that takes long delays no frame: the frames go on without its
// value while it reads, and show the value once it has returned. Until it
// has, its sensor is not called unknown.
TEST_F(DashboardLoop, ASlowSourceDelaysNoFrame) {
  start(1);
  const auto gate = std::make_shared<HeldGate>();
  tevcli::SensorGatherer gatherer({std::make_shared<HeldSource>(gate, 100)},
                                  tevcli::Gathering::Background);
  ASSERT_TRUE(gate->awaitReading());
  bool readingThroughout = true;
  waits_.onFrameWait = [&](int wait) {
    if (wait <= 2) readingThroughout = readingThroughout && gate->reading();
    if (wait == 2) {
      gate->open();
      gatherer.awaitFirstValues(60000000);
    }
    return wait == 3 ? Wake::Stop : Wake::Due;
  };
  const tevcli::DashboardTotals totals = run(0, false, &gatherer);
  EXPECT_TRUE(readingThroughout) << "the first two frames were drawn while the source read";
  const auto bulk = tevsim::world().panel(0).bulkTransfers();
  ASSERT_EQ(bulk.size(), 2u) << "the frame without the value, and the one with it";
  EXPECT_EQ(std::vector<std::uint8_t>(bulk[0].bytes.begin(), bulk[0].bytes.begin() + 3),
            (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(bulk[1].bytes.begin(), bulk[1].bytes.begin() + 3),
            (std::vector<std::uint8_t>{255, 255, 255}));
  EXPECT_EQ(totals.framesUnchanged, 1u);
  EXPECT_EQ(log_.str(), "tevlcd: drawing bar.toml on panel 0, a frame every 1 s\n");
  expectNothingLeftOpen();
}

// A command that hangs delays no frame either: twenty frames go out a
// second apart in the test's time while it runs, its sensor without a
// value, and stopping the gatherer ends it.
TEST_F(DashboardLoop, AHangingCommandDelaysNoFrame) {
  start(1);
  tevcli::UserSource hangs;
  hangs.name = "my.value";
  hangs.command = {"/bin/sleep", "600"};
  hangs.timeoutMicros = 600000000;
  tevcli::SensorGatherer gatherer({sensorsHeld_, tevcli::MakeCommandSource(hangs)},
                                  tevcli::Gathering::Background);
  bool withoutItsValue = true;
  waits_.onFrameWait = [&](int wait) {
    const tevcli::SensorValues values = gatherer.take();
    const tevcli::SensorReading* reading = values.find("my.value");
    withoutItsValue = withoutItsValue && reading == nullptr;
    return wait == 20 ? Wake::Stop : Wake::Due;
  };
  run(0, false, &gatherer);
  gatherer.stop();
  EXPECT_TRUE(withoutItsValue);
  ASSERT_EQ(waits_.frameWaits.size(), 20u);
  for (std::size_t i = 1; i < waits_.frameWaits.size(); ++i) {
    EXPECT_EQ(waits_.frameWaits[i], 1000000u) << "frame " << i;
  }
  expectNothingLeftOpen();
}

TEST_F(DashboardLoop, AStopWhileWaitingForThePanelEndsIt) {
  start(1);
  tevsim::world().unplug(0);
  waits_.onPanelWait = [](int wait) { return wait == 3 ? Wake::Stop : Wake::Due; };
  const tevcli::DashboardTotals totals = run();
  EXPECT_EQ(waits_.panelWaits, 3);
  EXPECT_EQ(totals.framesSent, 0u);
  EXPECT_EQ(sensors_.reads, 0);
  EXPECT_EQ(log_.str(), "tevlcd: no panel is attached; waiting for it\n");
  expectNothingLeftOpen();
}

TEST_F(DashboardLoop, OnceFailsWhenNoPanelTakesTheFrame) {
  start(1);
  tevsim::world().unplug(0);
  try {
    run(0, true);
    FAIL() << "no error";
  } catch (const tevcli::ToolError& error) {
    EXPECT_STREQ(error.what(), "no panel is attached");
  }
  EXPECT_EQ(log_.str(), "") << "the message is the error's alone, not said twice";
  EXPECT_EQ(waits_.panelWaits, 0);
}

}  // namespace
}  // namespace tevdashtest
