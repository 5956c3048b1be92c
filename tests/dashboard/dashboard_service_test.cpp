// The dashboard as a service and as a live preview, run as a process on
// simulated panels: the pictures written at every frame, --watch drawing
// again when the theme's files change, SIGHUP finding a theme made since
// the start, and the machine's wake-up heard on a private system bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "tool_run.h"

extern char** environ;

namespace tevdashtest {
namespace {

namespace fs = std::filesystem;

const std::string kValues = std::string(TEVLCD_DOCS_THEMES) + "/preview-values.toml";

// A theme of a background and a picture: a change to either is a new frame.
std::string PictureTheme(const std::string& background) {
  return "background = \"" + background + R"("
[[widget]]
type = "picture"
file = "dot.ppm"
x = 10
y = 10
width = 40
height = 40
)";
}

// A 2 x 2 picture of one colour.
std::string Dot(unsigned char red, unsigned char green, unsigned char blue) {
  std::string ppm = "P6\n2 2\n255\n";
  for (int i = 0; i < 4; ++i) ppm += {char(red), char(green), char(blue)};
  return ppm;
}

// Written beside the file and renamed over it, as many editors save.
void SaveByRename(const std::string& path, const std::string& text) {
  WriteWhole(path + ".new", text);
  fs::rename(path + ".new", path);
}

// A whole PNG: its signature, and its last chunk IEND with its CRC.
bool WholePng(const std::string& bytes) {
  static const std::string kSignature = "\x89PNG\r\n\x1a\n";
  static const std::string kEnd = std::string("IEND\xae\x42\x60\x82", 8);
  return bytes.size() > kSignature.size() + kEnd.size() &&
         bytes.compare(0, kSignature.size(), kSignature) == 0 &&
         bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class DashboardService : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDir(); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

// The panel's picture is there while the dashboard runs, and changes with
// the theme (saved by rename) and with its picture (written in place); each
// change is drawn at once, and a reader never finds part of a picture.
TEST_F(DashboardService, WatchDrawsAgainWhenTheThemeOrItsPictureChanges) {
  WriteWhole(dir_ + "/mine.toml", PictureTheme("#102030"));
  WriteWhole(dir_ + "/dot.ppm", Dot(255, 0, 0));
  const std::string png = dir_ + "/shown/panel-0.png";
  std::vector<std::string> pictures;  // each picture seen, in order
  int reads = 0;
  bool partial = false;
  int stage = 0;
  double since = 0;
  RunControl control;
  control.signalNow = [&](const std::string&, double seconds) {
    // Not there yet, or there and whole: never empty or cut short.
    std::ifstream file(png, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    if (file.is_open()) {
      ++reads;
      if (!WholePng(bytes)) partial = true;
    }
    if (!WholePng(bytes) || (!pictures.empty() && bytes == pictures.back())) {
      // Nothing new: a change not drawn within 20 s is a failure.
      return stage > 0 && seconds - since > 20 ? SIGTERM : 0;
    }
    pictures.push_back(bytes);
    since = seconds;
    switch (stage++) {
      case 0:
        SaveByRename(dir_ + "/mine.toml", PictureTheme("#405060"));
        return 0;
      case 1:
        WriteWhole(dir_ + "/dot.ppm", Dot(0, 0, 255));
        return 0;
      default:
        return SIGTERM;
    }
  };
  const ToolRun run = RunTool({"--simulate", "1", "--out", "shown", "dashboard", "--values",
                               kValues, "--watch", "./mine.toml"},
                              dir_, control);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(pictures.size(), 3u) << "the first frame, then one for each change\n" << run.err;
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[1], pictures[2]);
  EXPECT_FALSE(partial) << "a read of " << reads << " found part of a picture";
  EXPECT_EQ(Count(run.err, "tevlcd: reloaded the theme ./mine.toml\n"), 2) << run.err;
  // The frames were sent as they changed: the last one is what the panel shows at the end.
  EXPECT_EQ(ReadWhole(png), pictures[2]);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_ + "/shown"))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"panel-0.png"}) << "no temporary file is left";
}

TEST_F(DashboardService, WatchDoesNotGoWithOnce) {
  const ToolRun run = RunTool({"--simulate", "1", "dashboard", "--once", "--watch"}, dir_);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("--watch"), std::string::npos) << run.err;
}

// Started without a theme of the user's, it draws the installed default;
// a default.toml made in the user's folder afterwards is taken on SIGHUP.
TEST_F(DashboardService, SighupFindsAThemeMadeSinceTheStart) {
  const std::string config = dir_ + "/config";
  fs::create_directories(config + "/tevlcd");
  const std::string mine = config + "/tevlcd/default.toml";
  int stage = 0;
  RunControl control;
  control.inChild = [&config] { return setenv("XDG_CONFIG_HOME", config.c_str(), 1) == 0; };
  control.signalNow = [&](const std::string& err, double) {
    if (stage == 0 && err.find("a frame every 1 s") != std::string::npos) {
      WriteWhole(mine, "interval = 2\n" + PictureTheme("#202020"));
      WriteWhole(config + "/tevlcd/dot.ppm", Dot(0, 255, 0));
      ++stage;
      return SIGHUP;
    }
    if (stage == 1 && err.find("reloaded the theme") != std::string::npos) {
      ++stage;
      return SIGTERM;
    }
    return 0;
  };
  const ToolRun run = RunTool({"--simulate", "1", "dashboard", "--values", kValues}, dir_, control);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::regex_search(
      run.err, std::regex("tevlcd: drawing [^\n]*/themes/default\\.toml on panel 0[^\n]*\n"
                          "tevlcd: reloaded the theme " +
                          mine + "\n")))
      << run.err;
}

// A bus of the test's own, for the login manager's stand-in and the
// dashboard: dbus-daemon listening on a socket in the test's folder.
class PrivateBus {
 public:
  explicit PrivateBus(const std::string& dir) : socket_(dir + "/bus") {
    const std::string config = dir + "/bus.conf";
    WriteWhole(config,
               R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
                   socket_ + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    const std::string option = "--config-file=" + config;
    char* const argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(option.c_str()),
                          const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"), nullptr};
    // What it says (that it cannot raise its file limit, as a user) goes to a file.
    const std::string log = dir + "/bus.log";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    // Other tests in this process block SIGTERM (the service's signals);
    // the daemon gets none blocked, so that it stops when told.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    if (posix_spawnp(&pid_, "dbus-daemon", &files, &attributes, argv, environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    // It is up once its socket is there; a bus that never comes fails the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && !fs::exists(socket_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Told to stop, and killed when it has not within 10 s.
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool up() const { return pid_ > 0 && fs::exists(socket_); }
  std::string address() const { return "unix:path=" + socket_; }

 private:
  std::string socket_;
  pid_t pid_ = -1;
};

// The reports the panel received, by command, from the run's trace.
std::vector<std::string> ReportCommands(const std::string& trace) {
  std::vector<std::string> commands;
  const std::regex report("HID report out[^\n]*\n +00000000  ec ([0-9a-f]{2})");
  for (auto at = std::sregex_iterator(trace.begin(), trace.end(), report);
       at != std::sregex_iterator(); ++at) {
    commands.push_back((*at)[1].str());
  }
  return commands;
}

// The machine goes to sleep and wakes up with the panel attached, as the
// login manager says on the system bus: the dashboard opens the panel anew,
// so that it gets its start-up sequence again, and sends it the frame.
TEST_F(DashboardService, AWakeUpHeardOnTheBusOpensThePanelAnew) {
  PrivateBus bus(dir_);
  ASSERT_TRUE(bus.up()) << "dbus-daemon did not start";
  const std::string address = bus.address();
  WriteWhole(dir_ + "/mine.toml", PictureTheme("#102030"));
  WriteWhole(dir_ + "/dot.ppm", Dot(255, 0, 0));
  int stage = 0;
  double told = -10;  // the first time at once
  std::string standInErr;
  RunControl control;
  control.inChild = [&address] {
    return setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1) == 0;
  };
  control.signalNow = [&](const std::string& err, double seconds) {
    const bool woke = err.find("woke from sleep") != std::string::npos;
    if (stage == 0 && err.find("a frame every") == std::string::npos) return 0;
    if (stage == 1 && woke) {
      ++stage;
      return SIGTERM;
    }
    // The dashboard may not have its match on the bus yet when told first:
    // told again each second until it hears.
    if (stage <= 1 && seconds - told > 1) {
      const ToolRun said =
          tevtest::RunChild(TEVLCD_LOGIN_MANAGER_STAND_IN, {address, "true", "false"}, dir_);
      if (said.status != 0) standInErr = said.err;
      told = seconds;
      stage = 1;
    }
    return seconds > 30 ? SIGTERM : 0;
  };
  const ToolRun run = RunTool({"--simulate", "1", "--trace", "trace.txt", "dashboard", "--values",
                               kValues, "--verbose", "mine.toml"},
                              dir_, control);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(standInErr, "");
  ASSERT_EQ(stage, 2) << run.err;
  EXPECT_EQ(Count(run.err, "the machine woke from sleep: opening the panels anew\n"), 1) << run.err;
  EXPECT_EQ(run.err.find("system bus"), std::string::npos) << "the bus was there\n" << run.err;
  const std::string trace = ReadWhole(dir_ + "/trace.txt");
  const std::vector<std::string> reports = ReportCommands(trace);
  // The start-up sequence and the frame's 0x7F, twice: at the start and after the wake-up.
  EXPECT_EQ(reports, (std::vector<std::string>{"d0", "51", "7f", "7f", "d0", "51", "7f", "7f"}))
      << trace;
  EXPECT_NE(run.err.find("bulk 2 frames"), std::string::npos) << run.err;
}

// Without a system bus the dashboard runs as before; with --verbose it says
// once that it cannot hear the machine's sleep.
TEST_F(DashboardService, WithoutABusItRunsAndSaysSoOnlyWithVerbose) {
  for (const bool verbose : {false, true}) {
    RunControl control;
    control.inChild = [this] {
      return setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir_ + "/none").c_str(), 1) == 0;
    };
    control.signalNow = [](const std::string& err, double) {
      return err.find("a frame every") != std::string::npos ? SIGTERM : 0;
    };
    std::vector<std::string> arguments = {"--simulate", "1", "dashboard", "--values", kValues};
    if (verbose) arguments.push_back("--verbose");
    // A folder a run: the next one's start must not find this one's stderr.
    const std::string folder = dir_ + (verbose ? "/verbose" : "/quiet");
    fs::create_directories(folder);
    const ToolRun run = RunTool(arguments, folder, control);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string said =
        "tevlcd: cannot connect to the system bus: No such file or directory; panels are not "
        "opened anew after a sleep\n";
    EXPECT_EQ(Count(run.err, said), verbose ? 1 : 0) << run.err;
  }
}

}  // namespace
}  // namespace tevdashtest
