// Which way up each panel is, from panels.toml in the user's config folder,
// honoured by every verb that sends pixels unless --rotate says otherwise;
// and --brightness, which scales the pixels before they are sent.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli_test.h"

namespace tevclitest {
namespace {

const Rgb kRed{255, 0, 0};

class PanelSettingsTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    std::filesystem::create_directories(path("config/tevlcd"));
    setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    CliTest::TearDown();
  }

  void writeSettings(const std::string& text) const {
    std::ofstream(path("config/tevlcd/panels.toml")) << text;
  }

  // The simulated panel's device path, as `list` prints it.
  std::string panelPath() const {
    const ProcessResult result = run({"--simulate", "1", "list", "--json"});
    const std::string key = "\"path\": \"";
    const std::size_t at = result.out.find(key);
    if (at == std::string::npos) return {};
    std::string path;
    for (std::size_t i = at + key.size(); i < result.out.size() && result.out[i] != '"'; ++i) {
      if (result.out[i] == '\\') ++i;  // JSON's escape of a backslash
      path += result.out[i];
    }
    return path;
  }

  // The frame of a panel as it is seen, turned by `rotate`: red in its top
  // left pixel, black elsewhere, written as a raw frame.
  void writeRawFrame(const std::string& name) const {
    const PanelSize& panel = SimulatedPanelSize();
    std::string bytes(std::size_t(panel.width) * panel.height * 3, '\0');
    bytes[0] = char(255);
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
};

// Where the panel shows the red pixel of the seen picture's top left.
std::string RedCorner(const Picture& shown) {
  const int w = shown.width - 1, h = shown.height - 1;
  std::string corners;
  if (shown.at(0, 0) == kRed) corners += "top left ";
  if (shown.at(w, 0) == kRed) corners += "top right ";
  if (shown.at(w, h) == kRed) corners += "bottom right ";
  if (shown.at(0, h) == kRed) corners += "bottom left ";
  return corners.empty() ? "none" : corners.substr(0, corners.size() - 1);
}

TEST_F(PanelSettingsTest, EveryVerbTurnsAsThePanelsSettingsSay) {
  const std::string own = panelPath();
  ASSERT_FALSE(own.empty());
  writeRawFrame("frame.rgb");
  // A picture of the panel's shape with a red top left, shown unscaled.
  const PanelSize& panel = SimulatedPanelSize();
  Picture picture(panel.width, panel.height);
  picture.set(0, 0, kRed);
  WritePicture(path("corner.png"), picture, "png");
  Picture portrait(panel.height, panel.width);
  portrait.set(0, 0, kRed);
  WritePicture(path("portrait.png"), portrait, "png");
  std::filesystem::create_directories(path("folder"));
  std::filesystem::copy_file(path("corner.png"), path("folder/1.png"));
  std::filesystem::create_directories(path("portraits"));
  std::filesystem::copy_file(path("portrait.png"), path("portraits/1.png"));
  // The same picture as a dashboard's canvas, with and without a turn of its own.
  const std::string canvas = "[[widget]]\ntype = \"picture\"\nfile = \"corner.png\"\n";
  std::ofstream(path("corner.toml")) << canvas;
  std::ofstream(path("upright.toml")) << "rotate = 0\n" << canvas;
  std::ofstream(path("values.toml")) << "time = 2026-12-23T10:09:30\n";
  const std::vector<std::string> once = {"--once", "--values", path("values.toml")};
  const auto dashboard = [&once](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "dashboard");
    arguments.insert(arguments.end(), once.begin(), once.end());
    return arguments;
  };
  struct Case {
    std::string settings;  // empty: no file
    std::vector<std::string> verb;
    const char* corner;
  };
  const Case cases[] = {
      {"", {"pattern"}, "top left"},
      {"rotate = 90\n", {"pattern"}, "top right"},
      {"rotate = 180\n", {"pattern"}, "bottom right"},
      {"rotate = 270\n", {"pattern"}, "bottom left"},
      {"rotate = 270\n", {"raw", "frame.rgb"}, "bottom left"},
      {"rotate = 180\n", {"raw", "frame.rgb"}, "bottom right"},
      {"rotate = 180\n", {"show", "corner.png"}, "bottom right"},
      {"rotate = 90\n", {"show", "portrait.png"}, "top right"},
      // The option wins over the file.
      {"rotate = 180\n", {"show", "corner.png", "--rotate", "0"}, "top left"},
      // The panel's own table wins over the file's default; another's does not apply.
      {"rotate = 90\n[panel.'" + own + "']\nrotate = 180\n", {"pattern"}, "bottom right"},
      {"rotate = 90\n[panel.'/dev/another']\nrotate = 180\n", {"pattern"}, "top right"},
      {"[panel.'" + own + "']\n", {"pattern"}, "top left"},
      {"rotate = 180\n", {"play", "folder"}, "bottom right"},
      {"rotate = 180\n", {"play", "portraits", "--rotate", "270"}, "bottom left"},
      {"rotate = 90\n", {"play", "--raw", "frame.rgb"}, "top right"},
      {"rotate = 180\n", dashboard({"corner.toml"}), "bottom right"},
      // The theme's turn wins over the file's, and the option over both.
      {"rotate = 180\n", dashboard({"upright.toml"}), "top left"},
      {"rotate = 180\n", dashboard({"upright.toml", "--rotate", "180"}), "bottom right"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path("config/tevlcd/panels.toml"));
    if (!c.settings.empty()) writeSettings(c.settings);
    std::vector<std::string> arguments = {"--simulate", "1"};
    arguments.insert(arguments.end(), c.verb.begin(), c.verb.end());
    const ProcessResult result = run(arguments);
    ASSERT_EQ(result.status, 0) << c.settings << Said(result);
    const std::optional<Picture> shown = panelPicture(0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(RedCorner(*shown), c.corner) << c.settings << c.verb.front();
  }
}

TEST_F(PanelSettingsTest, BrokenSettingsAreNamedAtTheirLine) {
  const std::string file = path("config/tevlcd/panels.toml");
  WritePicture(path("small.png"), Picture(4, 3), "png");
  const std::pair<const char*, std::string> cases[] = {
      {"rotate = 45\n", file + ":1:10: rotate must be 0, 90, 180 or 270"},
      {"rotate = \"90\"\n", file + ":1:10: rotate must be 0, 90, 180 or 270"},
      {"rotate = 90.0\n", file + ":1:10: rotate must be 0, 90, 180 or 270"},
      {"rotation = 90\n",
       file + ":1:12: unknown key 'rotation'; the keys are rotate and [panel.\"PATH\"] tables"},
      {"panel = 3\n", file + ":1:9: panel must be a table of panels by their path"},
      {"[panel.'x']\nrotate = 360\n", file + ":2:10: rotate must be 0, 90, 180 or 270"},
      {"rotate = = 1\n", file + ":1:"},
  };
  for (const auto& [settings, message] : cases) {
    writeSettings(settings);
    const ProcessResult result = run({"--simulate", "1", "pattern"});
    EXPECT_EQ(result.status, 1) << settings;
    EXPECT_EQ(result.err.rfind("tevlcd: " + message, 0), 0u) << settings << result.err;
    // An explicit turn needs no settings.
    EXPECT_EQ(run({"--simulate", "1", "show", "--rotate", "0", "small.png"}).status, 0) << settings;
  }
}

// A running dashboard takes broken settings for a panel it cannot draw on
// yet: it says so and waits, holding no stream, until it is stopped.
TEST_F(PanelSettingsTest, ADashboardWaitsOutBrokenSettings) {
  writeSettings("rotate = 45\n");
  std::ofstream(path("plain.toml")) << "background = \"#102030\"\n";
  const ProcessResult once = run({"--simulate", "1", "dashboard", "plain.toml", "--once"});
  EXPECT_EQ(once.status, 1);
  EXPECT_NE(once.err.find("panels.toml:1:10: rotate must be 0, 90, 180 or 270\n"),
            std::string::npos)
      << once.err;
  // Stopped after it has looked for the panel again (every second).
  std::optional<std::chrono::steady_clock::time_point> waiting;
  const ProcessResult running = run({"--simulate", "1", "dashboard", "plain.toml"}, [this,
                                                                                     &waiting] {
    if (!waiting && StandardErrorSoFar(dir_).find("waiting for it") != std::string::npos) {
      waiting = std::chrono::steady_clock::now();
    }
    return waiting && std::chrono::steady_clock::now() - *waiting > std::chrono::milliseconds(2500);
  });
  EXPECT_EQ(running.status, 0) << Said(running);
  EXPECT_NE(running.err.find("rotate must be 0, 90, 180 or 270; waiting for it"), std::string::npos)
      << running.err;
  EXPECT_NE(running.out.find("stopped by SIGINT after 0 frames sent"), std::string::npos)
      << running.out;
}

TEST_F(PanelSettingsTest, PanelsSentOneFrameMustAgree) {
  writeSettings("[panel.'" + panelPath() + "']\nrotate = 90\n");
  const ProcessResult result = run({"--simulate", "2", "--all", "pattern"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("panels.toml turns panel 0 by 90 and panel 1 by 0 degrees, but every "
                            "panel gets the same frame; send to one panel at a time with --index"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(run({"--simulate", "2", "--index", "1", "pattern"}).status, 0);
  // One colour looks the same any way up.
  EXPECT_EQ(run({"--simulate", "2", "--all", "fill", "red"}).status, 0);
}

// Each colour value times the percentage, rounded to the nearest.
TEST_F(PanelSettingsTest, BrightnessScalesEveryValueSent) {
  const PanelSize& panel = SimulatedPanelSize();
  std::string bytes(std::size_t(panel.width) * panel.height * 3, char(200));
  std::ofstream(path("grey.rgb"), std::ios::binary) << bytes;
  struct Case {
    std::vector<std::string> arguments;
    Rgb shown;
  };
  const Case cases[] = {
      {{"--brightness", "50", "fill", "#ff8001"}, {128, 64, 1}},
      {{"fill", "#ff8001", "--brightness", "100"}, {255, 128, 1}},
      {{"--brightness", "0", "fill", "white"}, {0, 0, 0}},
      {{"--brightness", "33", "fill", "#ff0a03"}, {84, 3, 1}},
      {{"--brightness", "25", "raw", "grey.rgb"}, {50, 50, 50}},
      {{"--brightness", "25", "play", "--raw", "grey.rgb"}, {50, 50, 50}},
      {{"--brightness", "90", "pattern"}, {230, 0, 0}},  // its marker's red, top left
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--simulate", "1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = run(arguments);
    ASSERT_EQ(result.status, 0) << Said(result);
    const std::optional<Picture> shown = panelPicture(0);
    ASSERT_TRUE(shown);
    const bool pattern = c.arguments.back() == "pattern";
    int wrong = 0;
    for (int y = 0; y < (pattern ? 1 : shown->height); ++y) {
      for (int x = 0; x < (pattern ? 1 : shown->width); ++x) wrong += shown->at(x, y) != c.shown;
    }
    EXPECT_EQ(wrong, 0) << c.arguments[2] << ": " << ::testing::PrintToString(shown->at(0, 0));
  }
  for (const char* wrong : {"101", "-1", "50.5", "half"}) {
    const ProcessResult result = run({"--simulate", "1", "--brightness", wrong, "fill", "red"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("tevlcd: --brightness takes a percentage from 0 to 100, not '" +
                                   std::string(wrong) + "'\n",
                               0),
              0u)
        << result.err;
  }
}

// A theme's brightness, and --brightness winning over it.
TEST_F(PanelSettingsTest, DashboardDimsAsTheOptionOrTheThemeSays) {
  std::ofstream(path("grey.toml")) << "background = \"#c8c8c8\"\nbrightness = 50\n";
  std::ofstream(path("values.toml")) << "time = 2026-12-23T10:09:30\n";
  const std::pair<std::vector<std::string>, Rgb> cases[] = {
      {{}, {100, 100, 100}},
      {{"--brightness", "20"}, {40, 40, 40}},
      {{"--brightness", "100"}, {200, 200, 200}},
  };
  for (const auto& [options, grey] : cases) {
    std::vector<std::string> arguments = {"--simulate", "1",        "dashboard",        "grey.toml",
                                          "--once",     "--values", path("values.toml")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProcessResult result = run(arguments);
    ASSERT_EQ(result.status, 0) << Said(result);
    const std::optional<Picture> shown = panelPicture(0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->at(0, 0), grey);
    EXPECT_EQ(shown->at(shown->width - 1, shown->height - 1), grey);
  }
  const ProcessResult wrong = run({"--simulate", "1", "dashboard", "grey.toml", "--rotate", "45"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err.rfind("tevlcd: --rotate takes 0, 90, 180 or 270, not '45'\n", 0), 0u)
      << wrong.err;
}

}  // namespace
}  // namespace tevclitest
