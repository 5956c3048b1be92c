// `tevlcd dashboard` run as a process on simulated panels: a preview with
// --once, the signals a service gets, finding a theme, and a broken one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>

#include "tool_run.h"

namespace tevdashtest {
namespace {

const std::string kValues = std::string(TEVLCD_DOCS_THEMES) + "/preview-values.toml";

// A theme with one text: the CPU temperature.
const char* const kSmallTheme = R"(width = 320
height = 240
[[widget]]
type = "text"
text = "{cpu.temp:.0f}"
x = 10
y = 10
)";

// The tool's own messages on stderr, before the simulated world's account of
// the traffic that follows them.
std::string Messages(const std::string& err) {
  return err.substr(0, err.find("simulated traffic:\n"));
}

class DashboardVerb : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(DashboardVerb, OnceWritesThePanelsPicture) {
  const ToolRun run =
      RunTool({"--simulate", "1", "--out", "shown", "dashboard", "--once", "--values", kValues,
               std::string(TEVLCD_THEMES_SOURCE) + "/graphs.toml"},
              dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Messages(run.err), "");
  EXPECT_EQ(run.out, "sent 1 frame to panel 0\n");
  EXPECT_NE(run.err.find("bulk 1 frame (230400 bytes)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("panel 0: displays shown/panel-0.png (320 x 240)"), std::string::npos);
  // What the tool drew is the preview (which the tool drew the same way).
  EXPECT_EQ(ReadWhole(dir_ + "/shown/panel-0.png"),
            ReadWhole(std::string(TEVLCD_DOCS_THEMES) + "/graphs.png"));
}

TEST_F(DashboardVerb, SigtermEndsItCleanly) {
  RunControl control;
  // Again and again until it ends: the first ends it, and the others may
  // not cut its closing lines short.
  control.signalNow = [](const std::string& err, double) {
    return err.find("a frame every 1 s") != std::string::npos ? SIGTERM : 0;
  };
  const ToolRun run = RunTool({"--simulate", "1", "dashboard", "--values", kValues}, dir_, control);
  ASSERT_EQ(run.status, 0) << run.err;
  // The default theme: the installed default.toml (in the build tree, beside the tool).
  EXPECT_TRUE(std::regex_match(
      Messages(run.err),
      std::regex("tevlcd: drawing .*/default\\.toml on panel 0, a frame every 1 s\n")))
      << run.err;
  // The signal may come while the first frame is drawn, which is then given up.
  std::smatch sent;
  ASSERT_TRUE(std::regex_search(
      run.out, sent,
      std::regex("^stopped by SIGTERM after ([01]) frames? sent to panel 0 \\([0-9]+ frames? "
                 "unchanged, not sent\\)\n")))
      << run.out;
  EXPECT_NE(run.err.find("bulk " + sent[1].str() + " frame"), std::string::npos) << run.err;
}

// A frame of many long texts takes seconds to draw; SIGTERM ends it in the
// making, before it is sent.
TEST_F(DashboardVerb, SigtermEndsAFrameInTheMaking) {
  std::string theme;
  std::string marks;
  for (int i = 0; i < 1023; ++i) marks += "\u0301";  // on one letter, slow to lay out
  for (int i = 0; i < 1000; ++i)
    theme += "[[widget]]\ntype = \"text\"\ntext = \"a" + marks + "\"\n";
  WriteWhole(dir_ + "/slow.toml", theme);
  RunControl control;
  control.signalNow = [](const std::string& err, double) {
    return err.find("a frame every 1 s") != std::string::npos ? SIGTERM : 0;
  };
  const ToolRun run =
      RunTool({"--simulate", "1", "dashboard", "--values", kValues, "slow.toml"}, dir_, control);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "stopped by SIGTERM after 0 frames sent to panel 0 (0 frames unchanged, not sent)\n");
  EXPECT_NE(run.err.find("bulk 0 frames"), std::string::npos) << run.err;
}

// SIGHUP reads the theme again: a broken one is reported and the one in use
// kept (also one nested deep enough to run the TOML parser off its stack);
// a good one replaces it.
TEST_F(DashboardVerb, SighupReloadsTheTheme) {
  WriteWhole(dir_ + "/mine.toml", kSmallTheme);
  int stage = 0;
  RunControl control;
  control.signalNow = [this, &stage](const std::string& err, double) {
    const auto has = [&err](const char* text) { return err.find(text) != std::string::npos; };
    switch (stage) {
      case 0:
        if (!has("a frame every")) return 0;
        WriteWhole(dir_ + "/mine.toml", "width = \"wide\"\n");
        ++stage;
        return SIGHUP;
      case 1: {
        if (!has("keeping the theme in use")) return 0;
        std::string deep;
        for (int i = 0; i < 40000; ++i) deep += i == 0 ? "a" : ".a";
        WriteWhole(dir_ + "/mine.toml", "[" + deep + "]\n");
        ++stage;
        return SIGHUP;
      }
      case 2:
        if (!has("levels deep here; keeping the theme in use")) return 0;
        WriteWhole(dir_ + "/mine.toml", "interval = 2\n" + std::string(kSmallTheme));
        ++stage;
        return SIGHUP;
      case 3:
        if (!has("reloaded the theme")) return 0;
        ++stage;
        return SIGTERM;
      default:
        return 0;
    }
  };
  const ToolRun run =
      RunTool({"--simulate", "1", "dashboard", "--values", kValues, "./mine.toml"}, dir_, control);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Messages(run.err),
            "tevlcd: drawing ./mine.toml on panel 0, a frame every 1 s\n"
            "tevlcd: ./mine.toml:1:9: width must be a number; keeping the theme in use\n"
            "tevlcd: ./mine.toml:1:1: tables and arrays nest more than 64 levels deep here; "
            "keeping the theme in use\n"
            "tevlcd: reloaded the theme ./mine.toml\n");
  EXPECT_EQ(run.out.find("stopped by SIGTERM"), 0u) << run.out;
}

TEST_F(DashboardVerb, ThemesAreFoundByNameInTheUsersConfiguration) {
  std::filesystem::create_directories(dir_ + "/config/tevlcd");
  WriteWhole(dir_ + "/config/tevlcd/small.toml", kSmallTheme);
  RunControl control;
  const std::string config = dir_ + "/config";
  control.inChild = [&config] { return setenv("XDG_CONFIG_HOME", config.c_str(), 1) == 0; };
  const ToolRun found = RunTool(
      {"--simulate", "1", "dashboard", "--once", "--values", kValues, "small"}, dir_, control);
  EXPECT_EQ(found.status, 0) << found.err;

  const ToolRun missing =
      RunTool({"--simulate", "1", "dashboard", "--once", "large"}, dir_, control);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.substr(0, missing.err.find(',')),
            "tevlcd: no theme 'large': there is no large.toml in " + config + "/tevlcd");
  EXPECT_EQ(missing.out, "");
}

TEST_F(DashboardVerb, ABrokenThemeIsNamedWithItsLineAndColumn) {
  WriteWhole(dir_ + "/broken.toml", std::string(kSmallTheme) + "align = \"middle\"\n");
  const ToolRun run = RunTool({"--simulate", "1", "dashboard", "--once", "broken.toml"}, dir_);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tevlcd: broken.toml:8:9: align must be left, center or right\n");
  EXPECT_EQ(run.out, "");
}

// A FIFO that nothing writes to, given where a file is read, is refused at
// once: opened for reading, it would wait for ever, past every signal.
TEST_F(DashboardVerb, AFifoIsRefusedNotWaitedOn) {
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  WriteWhole(dir_ + "/small.toml", kSmallTheme);
  WriteWhole(dir_ + "/picture.toml",
             std::string(kSmallTheme) + "[[widget]]\ntype = \"picture\"\nfile = \"fifo\"\n");
  const ToolRun picture = RunTool(
      {"--simulate", "1", "dashboard", "--once", "--values", kValues, "./picture.toml"}, dir_);
  EXPECT_EQ(picture.status, 1);
  EXPECT_EQ(picture.err, "tevlcd: ./picture.toml:10:8: './fifo' is not a regular file\n");
  const ToolRun values =
      RunTool({"--simulate", "1", "dashboard", "--once", "--values", "fifo", "./small.toml"}, dir_);
  EXPECT_EQ(values.status, 1);
  EXPECT_EQ(values.err, "tevlcd: 'fifo' is not a regular file\n");
  // Given as the theme, a FIFO or a folder is named for what it is.
  ASSERT_EQ(mkfifo((dir_ + "/fifo.toml").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ + "/folder.toml");
  for (const auto& [theme, message] :
       {std::pair<std::string, std::string>{"fifo.toml", "'fifo.toml' is not a regular file"},
        {"./folder.toml", "'./folder.toml' is a folder, not a file"}}) {
    const ToolRun run =
        RunTool({"--simulate", "1", "dashboard", "--once", "--values", kValues, theme}, dir_);
    EXPECT_EQ(run.status, 1) << theme;
    EXPECT_EQ(run.err, "tevlcd: " + message + "\n");
  }

  // A theme made a FIFO before a reload: the theme in use is kept.
  bool reloaded = false;
  RunControl control;
  control.signalNow = [this, &reloaded](const std::string& err, double) {
    if (!reloaded && err.find("a frame every") != std::string::npos) {
      std::filesystem::remove(dir_ + "/small.toml");
      if (mkfifo((dir_ + "/small.toml").c_str(), 0600) != 0) return SIGTERM;
      reloaded = true;
      return SIGHUP;
    }
    return reloaded && err.find("keeping the theme in use") != std::string::npos ? SIGTERM : 0;
  };
  const ToolRun reload =
      RunTool({"--simulate", "1", "dashboard", "--values", kValues, "./small.toml"}, dir_, control);
  EXPECT_EQ(reload.status, 0) << reload.err;
  EXPECT_EQ(Messages(reload.err),
            "tevlcd: drawing ./small.toml on panel 0, a frame every 1 s\n"
            "tevlcd: './small.toml' is not a regular file; keeping the theme in use\n");
}

// An unknown sensor is warned about once, and so is a time pattern that
// makes more text than a time may have. Under --values a sensor is missing
// from the file, which is what the warning says; the machine's own sensors
// are listed by tevlcd sensors.
TEST_F(DashboardVerb, AnUnknownSensorIsWarnedAboutOnce) {
  WriteWhole(dir_ + "/gpu.toml",
             std::string(kSmallTheme) +
                 "[[widget]]\ntype = \"text\"\ntext = \"{gpu.temp} {gpu.temp:.1f}\"\n"
                 "[[widget]]\ntype = \"text\"\ntext = \"{time:%2000H} {time:%2000H}\"\n");
  const ToolRun run =
      RunTool({"--simulate", "1", "dashboard", "--once", "--values", kValues, "gpu.toml"}, dir_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Messages(run.err),
            "tevlcd: gpu.toml: sensor 'gpu.temp' is not in the values file " + kValues +
                ", drawn as –; give it a value there under [values]\n"
                "tevlcd: gpu.toml: the time pattern '%2000H' makes more than 1024 bytes of text, "
                "drawn as –\n");

  // No machine has a chip of this name.
  WriteWhole(
      dir_ + "/none.toml",
      std::string(kSmallTheme) + "[[widget]]\ntype = \"text\"\ntext = \"{no_such_chip.temp}\"\n");
  const ToolRun machine = RunTool({"--simulate", "1", "dashboard", "--once", "none.toml"}, dir_);
  EXPECT_EQ(machine.status, 0) << machine.err;
  EXPECT_EQ(Messages(machine.err),
            "tevlcd: none.toml: unknown sensor 'no_such_chip.temp', drawn as –; tevlcd sensors "
            "lists the sensors there are\n");
}

// A font fontconfig has no face of is named once, however many texts
// name it, with the font they are drawn in.
TEST_F(DashboardVerb, AnUnknownFontIsWarnedAboutOnce) {
  WriteWhole(dir_ + "/fonts.toml",
             std::string(kSmallTheme) +
                 "[[widget]]\ntype = \"text\"\ntext = \"a\"\nfont = \"No Such Family\"\n"
                 "[[widget]]\ntype = \"text\"\ntext = \"b\"\nfont = \"No Such Family Bold\"\n"
                 "[[widget]]\ntype = \"text\"\ntext = \"c\"\nfont = \"DejaVu Sans Bold\"\n");
  const ToolRun run =
      RunTool({"--simulate", "1", "dashboard", "--once", "--values", kValues, "fonts.toml"}, dir_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Messages(run.err),
            "tevlcd: fonts.toml: the font 'No Such Family' is not installed; its texts are drawn "
            "in DejaVu Sans\n");
}

TEST_F(DashboardVerb, OnceWithoutAPanelFails) {
  const ToolRun run = RunTool({"--simulate", "0", "dashboard", "--once"}, dir_);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Messages(run.err), "tevlcd: no panel is attached\n");
}

}  // namespace
}  // namespace tevdashtest
