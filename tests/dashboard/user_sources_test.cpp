// A theme's own sources: the commands it runs and the files it reads, what
// is made of what they print, their last good value through failures, what
// they leave behind, and where a theme may run commands at all.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dashboard/theme_files.h"
#include "floor/tool_error.h"
#include "sensors/command_run.h"
#include "sensors/command_source.h"
#include "sensors/sensor_gatherer.h"
#include "sensors/sensor_sources.h"
#include "tool_run.h"

namespace tevdashtest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

tevcli::UserSource Command(const std::vector<std::string>& command,
                           tevcli::OutputKind output = tevcli::OutputKind::Number,
                           const std::string& jsonPath = {}) {
  tevcli::UserSource source;
  source.name = "my.value";
  source.command = command;
  source.output = output;
  source.timeoutMicros = 5000000;
  std::string error;
  if (!jsonPath.empty()) source.jsonPath = tevcli::ParseJsonPath(jsonPath, error);
  return source;
}

tevcli::SensorReading ReadOnce(tevcli::SensorSource& source) {
  const tevcli::SensorValues values = source.read();
  const tevcli::SensorReading* reading = values.find("my.value");
  return reading != nullptr ? *reading : tevcli::SensorReading{"absent", "", "", 1e300, "absent"};
}

// The descriptors this process holds.
std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// True while some child of this process is there, reaped or not.
bool AnyChild() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// What each output makes, read as a number, a text or a value in JSON; what
// cannot be read leaves the sensor without a value.
TEST(CommandSource, OutputReadAsANumberATextOrJson) {
  using K = tevcli::OutputKind;
  struct Case {
    const char* script;
    K kind;
    const char* path;
    std::optional<double> number;
    const char* text;
  };
  const Case cases[] = {
      {"echo 47", K::Number, "", 47.0, ""},
      {"printf ' 47.5 \\r\\n52\\n'", K::Number, "", 47.5, ""},  // the first line
      {"echo -3e2", K::Number, "", -300.0, ""},
      {"echo 47 C", K::Number, "", std::nullopt, ""},  // junk after it
      {"echo warm", K::Number, "", std::nullopt, ""},
      {"echo nan", K::Number, "", std::nullopt, ""},
      {"printf ''", K::Number, "", std::nullopt, ""},
      {"head -c 300 /dev/urandom", K::Number, "", std::nullopt, ""},
      {"echo '  light rain '", K::Text, "", std::nullopt, "light rain"},
      {"printf '\\377\\376'", K::Text, "", std::nullopt, ""},  // not UTF-8
      {"echo", K::Text, "", std::nullopt, ""},
      {R"(echo '{"gpus": [{"temp": 61}, {"temp": 64.5}]}')", K::Json, "gpus[1].temp", 64.5, ""},
      {R"(echo '{"a": {"b": "sunny"}}')", K::Json, "a.b", std::nullopt, "sunny"},
      {R"(echo '{"on": true}')", K::Json, "on", 1.0, ""},
      {R"(echo '[[1, 2], [3]]')", K::Json, "[1][0]", 3.0, ""},
      {R"(echo '{"gpus": []}')", K::Json, "gpus[0].temp", std::nullopt, ""},
      {R"(echo '{"a": {"b": 1}}')", K::Json, "a", std::nullopt, ""},  // an object
      {R"(echo '{"a": null}')", K::Json, "a", std::nullopt, ""},
      {R"(echo '{"a": 1')", K::Json, "a", std::nullopt, ""},  // cut short
      {"echo 47", K::Json, "a", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto source = tevcli::MakeCommandSource(Command(Sh(c.script), c.kind, c.path));
    const tevcli::SensorReading reading = ReadOnce(*source);
    EXPECT_EQ(reading.number, c.number) << c.script;
    EXPECT_EQ(reading.text, c.text) << c.script;
    EXPECT_FALSE(reading.stale) << c.script;
  }
  // A long text is cut where a character begins.
  const auto source = tevcli::MakeCommandSource(
      Command(Sh("printf a; for i in $(seq 200); do printf é; done"), tevcli::OutputKind::Text));
  const tevcli::SensorReading reading = ReadOnce(*source);
  EXPECT_EQ(reading.text.size(), tevcli::kLongestCommandText - 1);
}

// A command that fails, hangs past its timeout, floods its output or cannot
// be started says so, and is gone, with everything it started, when the
// run returns: no zombie, no descriptor left.
TEST(CommandRun, FailuresAreBoundedAndLeaveNothingBehind) {
  const std::size_t descriptors = OpenDescriptors();
  struct Case {
    std::vector<std::string> command;
    std::uint64_t timeoutMicros;
    const char* failure;  // empty for a command that works
  };
  const Case cases[] = {
      {Sh("echo 1"), 5000000, ""},
      {Sh("exit 3"), 5000000, "exited with status 3"},
      {Sh("kill -9 $$"), 5000000, "was ended by Killed"},
      {Sh("sleep 30"), 200000, "did not finish within 0.2 s"},
      // Its child keeps the output open: both are killed at the timeout.
      {Sh("sleep 30 & sleep 30"), 200000, "did not finish within 0.2 s"},
      {Sh("exec yes"), 5000000, "printed more than 64 KiB"},
      {Sh("head -c 65536 /dev/zero"), 5000000, ""},
      {Sh("head -c 65537 /dev/zero; sleep 30"), 5000000, "printed more than 64 KiB"},
      {{"/no/such/program"}, 5000000, "cannot run '/no/such/program': No such file or directory"},
      // What it reads is /dev/null, not the test's input.
      {Sh("cat"), 5000000, ""},
  };
  for (const Case& c : cases) {
    const tevcli::CommandResult result = tevcli::RunCommand(c.command, c.timeoutMicros);
    EXPECT_EQ(result.failure, c.failure) << c.command.back();
    EXPECT_EQ(result.ok, std::string(c.failure).empty()) << c.command.back();
    EXPECT_LE(result.output.size(), tevcli::kLongestCommandOutput) << c.command.back();
    EXPECT_FALSE(AnyChild()) << c.command.back() << ": a child is left";
  }
  EXPECT_EQ(tevcli::RunCommand(Sh("head -c 65536 /dev/zero"), 5000000).output.size(), 65536u);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

// What a command leaves running in its process group is killed with it,
// whether it ends in time or not.
TEST(CommandRun, ItsProcessGroupIsKilled) {
  for (const std::string& script :
       {std::string("sleep 30 & echo $!"), std::string("sleep 30 & echo $!; exec sleep 30")}) {
    const tevcli::CommandResult result = tevcli::RunCommand(Sh(script), 2000000);
    const pid_t left = pid_t(std::atol(result.output.c_str()));
    ASSERT_GT(left, 0) << script;
    // Killed, then reaped by whoever took it up; a minute only keeps a
    // broken test from hanging.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < giveUp) {
      std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
      std::string pid, name, state;
      gone = !(stat >> pid >> name >> state) || state == "Z";
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gone) << script << ": its sleep " << left << " still runs";
  }
}

// A daemon that a command starts in a session of its own (setsid) is out of
// the command's group, but it is killed too once the command has exited:
// one that keeps the output open does not hold the command up either.
TEST(CommandRun, WhatItLeavesInASessionOfItsOwnIsKilled) {
  for (const std::string& script : {std::string("setsid sleep 30 >/dev/null & sleep 0.2; echo $!"),
                                    std::string("setsid sleep 30 & sleep 0.2; echo $!")}) {
    const tevcli::CommandResult result = tevcli::RunCommand(Sh(script), 3000000);
    EXPECT_TRUE(result.ok) << script << ": " << result.failure;
    const pid_t left = pid_t(std::atol(result.output.c_str()));
    ASSERT_GT(left, 0) << script;
    std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
    std::string pid, name, state;
    EXPECT_TRUE(!(stat >> pid >> name >> state) || state == "Z")
        << script << ": its sleep " << left << " still runs";
    if (state != "" && state != "Z") ::kill(left, SIGKILL);
  }
  EXPECT_FALSE(AnyChild()) << "a child is left";
}

// The signals the tool blocks for its own waits are not blocked in a command.
TEST(CommandRun, ACommandGetsSignalsAsAFreshProcessDoes) {
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  const tevcli::CommandResult result = tevcli::RunCommand(Sh("kill -TERM $$; sleep 30"), 5000000);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  EXPECT_EQ(result.failure, "was ended by Terminated");
}

// The last good value is kept through failures, shown as stale once
// `staleAfter` came in a row, and fresh again with the next good one.
TEST(CommandSource, TheLastGoodValueGoesStaleAfterFailures) {
  const std::string dir = ScratchDir();
  const std::string file = dir + "/value";
  tevcli::UserSource wanted = Command({"/bin/cat", file});
  wanted.staleAfter = 3;
  const auto source = tevcli::MakeCommandSource(wanted);
  // Never read: no value, and nothing stale.
  tevcli::SensorReading reading = ReadOnce(*source);
  EXPECT_TRUE(reading.missing());
  for (int i = 0; i < 3; ++i) reading = ReadOnce(*source);
  EXPECT_TRUE(reading.missing());
  EXPECT_FALSE(reading.stale);
  WriteWhole(file, "41\n");
  EXPECT_EQ(ReadOnce(*source).number, 41.0);
  WriteWhole(file, "junk\n");
  for (int failures = 1; failures <= 4; ++failures) {
    reading = ReadOnce(*source);
    EXPECT_EQ(reading.number, 41.0) << failures;
    EXPECT_EQ(reading.stale, failures >= 3) << failures;
  }
  fs::remove(file);  // failing another way
  EXPECT_TRUE(ReadOnce(*source).stale);
  WriteWhole(file, "42\n");
  reading = ReadOnce(*source);
  EXPECT_EQ(reading.number, 42.0);
  EXPECT_FALSE(reading.stale);
  fs::remove_all(dir);
}

// Each failure is said once, until the command works again.
TEST(CommandSource, SaysEachFailureOnce) {
  const std::string dir = ScratchDir();
  const std::string file = dir + "/value";
  std::ostringstream log;
  const auto source = tevcli::MakeCommandSource(Command({"/bin/cat", file}), &log);
  for (const char* text : {"x", "x", "1", "x", "x"}) {
    WriteWhole(file, text);
    source->read();
  }
  EXPECT_EQ(log.str(),
            "tevlcd: the command of my.value (/bin/cat) printed 'x', not a number\n"
            "tevlcd: the command of my.value (/bin/cat) printed 'x', not a number\n");
  fs::remove_all(dir);
}

// A file source: the number at the start of the file, scaled and offset; a
// file without one at its start, a folder, a FIFO or a device gives no value
// and says why once, and the FIFO is not waited on.
TEST(FileSource, ANumberScaledAndOffset) {
  const std::string dir = ScratchDir();
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* text;  // null: the path is not a file
    std::string path;
    std::optional<double> number;
    std::string said;  // why there is no number, said once
  };
  const Case cases[] = {
      {"45000\n", dir + "/a", 45.0 - 2, ""},
      {"+1e3", dir + "/b", 1.0 - 2, ""},
      {"45000 mC\n", dir + "/c", 45.0 - 2, ""},  // the first of its words, as in /proc/loadavg
      {"45000mC\n", dir + "/f", std::nullopt, "does not start with a number"},
      {"warm\n", dir + "/d", std::nullopt, "does not start with a number"},
      {"", dir + "/e", std::nullopt, "is empty"},
      {nullptr, dir + "/none", std::nullopt, "does not exist"},
      {nullptr, dir, std::nullopt, "is a folder, not a file"},
      {nullptr, fifo, std::nullopt, "is not a regular file"},
      {nullptr, "/dev/zero", std::nullopt, "is not a regular file"},
  };
  const std::size_t descriptors = OpenDescriptors();
  for (const Case& c : cases) {
    if (c.text != nullptr) WriteWhole(c.path, c.text);
    tevcli::SourceSettings settings;
    std::ostringstream log;
    settings.log = &log;
    tevcli::UserSource wanted;
    wanted.kind = tevcli::UserSource::Kind::File;
    wanted.name = "my.value";
    wanted.file = c.path;
    wanted.scale = 0.001;
    wanted.offset = -2;
    settings.userSources = {wanted};
    tevcli::SensorSources sources;
    for (const auto& s : tevcli::OpenSensorSources(settings)) {
      if (s->name() == "my.value") sources.push_back(s);
    }
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(ReadOnce(*sources[0]).number, c.number) << c.path;
    sources[0]->read();
    EXPECT_EQ(log.str(), c.said.empty()
                             ? ""
                             : "tevlcd: the file of my.value (" + c.path + ") " + c.said + "\n");
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  fs::remove_all(dir);
}

// Fixed values stand in for the machine: no command runs, no file is read.
TEST(UserSources, FixedValuesStandInForThem) {
  const std::string dir = ScratchDir();
  tevcli::SourceSettings settings;
  settings.valuesFile = dir + "/values.toml";
  WriteWhole(settings.valuesFile, "[values]\nx = 1\n");
  settings.userSources = {Command(Sh("echo 1"))};
  tevcli::UserSource file;
  file.kind = tevcli::UserSource::Kind::File;
  file.name = "my.file";
  file.file = "/proc/loadavg";
  settings.userSources.push_back(file);
  const tevcli::SensorSources sources = tevcli::OpenSensorSources(settings);
  EXPECT_EQ(sources.size(), 1u) << "the fixed values alone";
  for (const auto& source : sources) {
    EXPECT_NE(source->name(), "my.value");
    EXPECT_NE(source->name(), "my.file");
  }
  fs::remove_all(dir);
}

// Stopped while a command hangs, the gatherer kills it rather than leave it
// running after the tool.
TEST(CommandSource, StopKillsAHangingCommand) {
  tevcli::UserSource wanted = Command(Sh("echo $$ > " + ScratchDir() + "/pid; exec sleep 60"));
  wanted.timeoutMicros = 600000000;
  const std::string pidFile =
      wanted.command.back().substr(wanted.command.back().find("> ") + 2, std::string::npos);
  const std::string pidPath = pidFile.substr(0, pidFile.find(';'));
  std::ostringstream log;
  {
    tevcli::SensorGatherer gatherer({tevcli::MakeCommandSource(wanted, &log)},
                                    tevcli::Gathering::Background);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (ReadWhole(pidPath).empty() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(ReadWhole(pidPath).empty());
    gatherer.stop();
  }
  // The gatherer's thread reaped it once it was killed.
  const pid_t pid = pid_t(std::atol(ReadWhole(pidPath).c_str()));
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(::kill(pid, 0), 0) << "the command still runs";
  EXPECT_EQ(log.str(), "") << "a stop is no failure of the command's";
  fs::remove_all(fs::path(pidPath).parent_path());
}

// A theme runs commands only from the config folders, found by its real
// path, or with --allow-commands; the refusal says how to allow it.
TEST(UserSources, CommandsRunOnlyFromTheConfigFolders) {
  const std::string dir = ScratchDir();
  const std::string config = dir + "/config";
  fs::create_directories(config + "/tevlcd/sub");
  fs::create_directories(dir + "/elsewhere");
  fs::create_directories(config + "/tevlcd-other");
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string commands =
      "[[source]]\ntype = \"command\"\nname = \"a.b\"\ncommand = [\"true\"]\n";
  const std::string fileOnly = "[[source]]\ntype = \"file\"\nname = \"a.b\"\npath = \"/x\"\n";
  WriteWhole(config + "/tevlcd/mine.toml", commands);
  WriteWhole(config + "/tevlcd/sub/deeper.toml", commands);
  WriteWhole(dir + "/elsewhere/other.toml", commands);
  WriteWhole(dir + "/elsewhere/files.toml", fileOnly);
  fs::create_symlink(dir + "/elsewhere/other.toml", config + "/tevlcd/linked.toml");
  fs::create_symlink(config + "/tevlcd/mine.toml", dir + "/elsewhere/to-mine.toml");
  struct Case {
    std::string path;
    bool allowed;
  };
  const Case cases[] = {
      {config + "/tevlcd/mine.toml", true},
      {config + "/tevlcd/sub/deeper.toml", true},
      {dir + "/elsewhere/to-mine.toml", true},  // what it stands for is in the folder
      {dir + "/elsewhere/files.toml", true},    // it runs no command
      {dir + "/elsewhere/other.toml", false},
      {config + "/tevlcd/linked.toml", false},  // what it stands for is not
      {config + "/tevlcd/../../elsewhere/other.toml", false},
      {config + "/tevlcd-other/../../elsewhere/other.toml", false},
  };
  for (const Case& c : cases) {
    const tevcli::Theme theme = tevcli::LoadThemeFile(c.path);
    std::string message;
    try {
      tevcli::RequireCommandsAllowed(theme, c.path, false);
    } catch (const tevcli::ToolError& error) {
      message = error.what();
    }
    EXPECT_EQ(message.empty(), c.allowed) << c.path << ": " << message;
    if (!c.allowed) {
      EXPECT_EQ(message, c.path +
                             ": the theme runs commands (the source a.b runs 'true'), and a "
                             "theme runs commands only from the config folders (" +
                             config +
                             "/tevlcd or /etc/tevlcd): put it there, or give --allow-commands "
                             "to let this theme run them");
    }
    EXPECT_NO_THROW(tevcli::RequireCommandsAllowed(theme, c.path, true)) << c.path;
  }
  // The tool refuses it the same way, and runs it when allowed.
  const std::string other = dir + "/elsewhere/other.toml";
  const ToolRun refused = RunTool({"--simulate", "1", "dashboard", other, "--once"}, dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("give --allow-commands"), std::string::npos) << refused.err;
  const ToolRun allowed =
      RunTool({"--simulate", "1", "dashboard", other, "--once", "--allow-commands"}, dir);
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  // Fixed values stand in for its sources: it runs nothing, and is not
  // refused; the sensor its source would give is missing from the values.
  WriteWhole(dir + "/values.toml", "[values]\nx = 1\n");
  WriteWhole(dir + "/elsewhere/shows.toml",
             commands + "[[widget]]\ntype = \"text\"\ntext = \"{a.b}\"\n");
  const ToolRun fixed = RunTool({"--simulate", "1", "dashboard", dir + "/elsewhere/shows.toml",
                                 "--once", "--values", dir + "/values.toml"},
                                dir);
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_NE(fixed.err.find("shows.toml: sensor 'a.b' is not in the values file " + dir +
                           "/values.toml, drawn as –"),
            std::string::npos)
      << fixed.err;
  if (before != nullptr) {
    ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tevdashtest
