// What the dashboard costs: drawing one frame of a theme at the simulated
// panel's resolution, and the tool's share of one core while it runs at one
// frame a second for a minute (also with four command sources), beside an
// idle process measured the same way; and the largest gap between frames
// beside a source that sleeps.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dashboard/dashboard.h"
#include "dashboard/history.h"
#include "dashboard/renderer.h"
#include "dashboard/theme.h"
#include "dashboard/theme_files.h"
#include "panel/panel_library.h"
#include "panel/pixel_format.h"
#include "platform/sim/sim_world.h"
#include "sensors/command_source.h"
#include "sensors/sensor_gatherer.h"
#include "sensors/sensor_source.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Values as a machine gives them; each frame a little different, so that
// every frame is drawn in full.
tevcli::SensorValues Values(int frame) {
  tevcli::SensorValues values;
  values.readings["cpu.temp"] = {"CPU temperature", "°C", "", 40.0 + frame % 30, {}};
  values.readings["cpu.load"] = {"CPU load", "%", "", 5.0 + frame % 90, {}};
  values.readings["mem.used_percent"] = {"memory used", "%", "", 30.0 + frame % 40, {}};
  values.localTime.tm_hour = 10;
  values.localTime.tm_min = frame % 60;
  values.localTime.tm_sec = frame % 60;
  tevcli::AddClockReadings(values);
  return values;
}

void DrawTheme(benchmark::State& state, const tevcli::Theme& theme, int rotate = 0) {
  tevcli::Renderer renderer(theme, kWidth, kHeight, rotate);
  tevcli::History history;
  history.follow(theme);
  std::vector<tevcli::SensorValues> values;
  for (int i = 0; i < 64; ++i) values.push_back(Values(i));
  int frame = 0;
  for (auto _ : state) {
    const tevcli::SensorValues& now = values[frame++ % values.size()];
    history.add(now);
    const std::vector<std::uint8_t> bytes =
        tevcli::EncodeFrame(renderer.render(now, history), tevcli::PixelFormat::Rgb888);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Drawing and encoding one frame of the built-in default theme.
void BM_DrawDefaultTheme(benchmark::State& state) { DrawTheme(state, tevcli::LoadThemeFile("")); }
BENCHMARK(BM_DrawDefaultTheme)->Unit(benchmark::kMillisecond);

// The same on a panel mounted on its side: drawn as it is seen, then turned.
void BM_DrawDefaultThemeTurned(benchmark::State& state) {
  DrawTheme(state, tevcli::LoadThemeFile(""), 90);
}
BENCHMARK(BM_DrawDefaultThemeTurned)->Unit(benchmark::kMillisecond);

// The same for the theme with two graphs of two minutes and a clock.
void BM_DrawGraphsTheme(benchmark::State& state) {
  DrawTheme(state, tevcli::LoadTheme(std::string(TEVLCD_THEMES_SOURCE) + "/graphs.toml"));
}
BENCHMARK(BM_DrawGraphsTheme)->Unit(benchmark::kMillisecond);

// The graphs theme with blended thresholds on every text, bar and graph,
// and a ring with stepped ones and a text fitted to its width: the colours
// follow the values, which change every frame.
void BM_DrawThresholdTheme(benchmark::State& state) {
  const std::string thresholds =
      "thresholds = [[20, \"#3fb6ff\"], [40, \"#ffcc00\"], [60, \"#ff7a2f\"], "
      "[80, \"#ff3030\"]]\nblend = true\n";
  std::ifstream file(std::string(TEVLCD_THEMES_SOURCE) + "/graphs.toml");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // After each widget's type, so that the keys land in that widget's table.
  for (const char* type : {"type = \"text\"\ntext = \"CPU", "type = \"graph\"", "type = \"bar\""}) {
    for (std::size_t at = text.find(type); at != std::string::npos; at = text.find(type, at + 1)) {
      const std::size_t line = text.find('\n', at + std::strlen(type));
      text.insert(line + 1, thresholds);
    }
  }
  text +=
      "[[widget]]\ntype = \"ring\"\nsensor = \"cpu.temp\"\nmin = 20\nmax = 100\nx = 266\n"
      "y = 66\nradius = 30\nthresholds = [[50, \"#ffcc00\"], [60, \"#ff3030\"]]\n"
      "[[widget]]\ntype = \"text\"\ntext = \"{cpu.temp:.1f}°C {cpu.load:.1f}%\"\nx = 266\n"
      "y = 66\nsize = 24\nalign = \"center\"\nmax_width = 56\n" +
      thresholds;
  const tevcli::Theme theme = tevcli::ParseTheme(text, "thresholds.toml", ".");
  // Two texts, two graphs and the bar, then the ring and the fitted text.
  std::size_t placed = 0;
  for (std::size_t at = text.find("thresholds ="); at != std::string::npos;
       at = text.find("thresholds =", at + 1)) {
    ++placed;
  }
  if (placed != 7) {
    state.SkipWithError("the thresholds did not land in the graphs theme's widgets");
    return;
  }
  DrawTheme(state, theme);
}
BENCHMARK(BM_DrawThresholdTheme)->Unit(benchmark::kMillisecond);

pid_t Start(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The tool's messages and closing lines are not the benchmark's.
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The processor time (user and system) a process used, once it has ended.
double CpuSecondsOf(pid_t pid) {
  int status = 0;
  rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// `tevlcd --simulate 1 dashboard` with the machine's own sensors and the
// default theme, for a minute, and an idle process beside it: their shares
// of one core, in percent. The simulated panel takes frames without any
// real USB time, so this is the tool's own cost: sensors, drawing, frames.
void BM_DashboardForAMinute(benchmark::State& state) {
  const auto span = std::chrono::seconds(60);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The simulated panel's picture goes to a scratch folder, not the current one.
    char scratch[] = "/tmp/tevlcd-dashboard-benchmark-XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
      state.SkipWithError("cannot make a scratch folder");
      return;
    }
    const pid_t dashboard = Start({TEVLCD_TOOL, "--simulate", "1", "--out", scratch, "dashboard"});
    const pid_t idle = Start({"/bin/sleep", "3600"});
    std::this_thread::sleep_for(span);
    kill(dashboard, SIGTERM);
    kill(idle, SIGTERM);
    const double dashboardCpu = CpuSecondsOf(dashboard);
    const double idleCpu = CpuSecondsOf(idle);
    std::filesystem::remove_all(scratch);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(wall.count());
    state.counters["dashboard_core_%"] = 100 * dashboardCpu / wall.count();
    state.counters["idle_core_%"] = 100 * idleCpu / wall.count();
  }
}
BENCHMARK(BM_DashboardForAMinute)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A theme with four command sources run every second, and the same theme
// without them, for a minute each side by side, beside an idle process:
// their shares of one core, in percent, the commands' own time included
// (the tool reaps them, so wait4 counts them with it).
void BM_FourCommandSourcesForAMinute(benchmark::State& state) {
  const auto span = std::chrono::seconds(60);
  for (auto _ : state) {
    char scratch[] = "/tmp/tevlcd-sources-benchmark-XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
      state.SkipWithError("cannot make a scratch folder");
      return;
    }
    const std::string dir = scratch;
    std::string widgets, sources;
    const char* commands[] = {
        R"(["/bin/sh", "-c", "echo 47"])",
        R"(["/bin/cat", "/proc/loadavg"])",
        R"(["/usr/bin/printf", "{\"a\": {\"b\": [1, 2.5]}}"])",
        R"(["/bin/date", "+%s"])",
    };
    const char* reads[] = {"number", "number", "json", "text"};
    for (int i = 0; i < 4; ++i) {
      const std::string name = "my.value" + std::to_string(i);
      sources += "[[source]]\ntype = \"command\"\nname = \"" + name +
                 "\"\ncommand = " + commands[i] + "\ninterval = 1\nread = \"" + reads[i] + "\"\n" +
                 (i == 2 ? "json = \"a.b[1]\"\n" : "");
      widgets += "[[widget]]\ntype = \"text\"\ny = " + std::to_string(30 * i) + "\ntext = \"{" +
                 name + "}\"\n";
    }
    {
      std::ofstream(dir + "/with.toml") << widgets << sources;
      std::ofstream(dir + "/without.toml") << widgets;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t with = Start({TEVLCD_TOOL, "--simulate", "1", "--out", dir, "dashboard",
                              dir + "/with.toml", "--allow-commands"});
    const pid_t without = Start({TEVLCD_TOOL, "--simulate", "1", "--out", dir + "/without",
                                 "dashboard", dir + "/without.toml"});
    const pid_t idle = Start({"/bin/sleep", "3600"});
    std::this_thread::sleep_for(span);
    kill(with, SIGTERM);
    kill(without, SIGTERM);
    kill(idle, SIGTERM);
    const double withCpu = CpuSecondsOf(with);
    const double withoutCpu = CpuSecondsOf(without);
    const double idleCpu = CpuSecondsOf(idle);
    std::filesystem::remove_all(dir);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(wall.count());
    state.counters["with_sources_core_%"] = 100 * withCpu / wall.count();
    state.counters["without_core_%"] = 100 * withoutCpu / wall.count();
    state.counters["idle_core_%"] = 100 * idleCpu / wall.count();
  }
}
BENCHMARK(BM_FourCommandSourcesForAMinute)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Counts the frames: read for each one, so that every frame differs and is sent.
class FrameCount : public tevcli::SensorSource {
 public:
  std::string name() const override { return "frame count"; }
  std::uint64_t intervalMicros() const override { return 0; }
  tevcli::SensorValues read() override {
    tevcli::SensorValues values;
    values.readings["n"] = {"n", "", "", double(n_++), {}};
    return values;
  }

 private:
  int n_ = 0;
};

// Real time, until `end`.
class RealWaits : public tevcli::Waits {
 public:
  explicit RealWaits(std::chrono::steady_clock::time_point end) : end_(end) {}
  std::uint64_t nowMicros() override {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
  }
  tevcli::Wake waitUntil(std::uint64_t due) override {
    const std::uint64_t now = nowMicros();
    if (due > now) std::this_thread::sleep_for(std::chrono::microseconds(due - now));
    return std::chrono::steady_clock::now() < end_ ? tevcli::Wake::Due : tevcli::Wake::Stop;
  }
  tevcli::Wake waitForPanel() override { return tevcli::Wake::Stop; }

 private:
  std::chrono::steady_clock::time_point end_;
};

// The dashboard loop at ten frames a second for twelve seconds on a
// simulated panel, its frames counted by a source read at each frame,
// beside a command source that sleeps ten seconds (Arg 1) or none (Arg 0):
// the largest gap between two frames sent, in milliseconds.
void BM_FrameGapBesideASleepingSource(benchmark::State& state) {
  const bool sleeping = state.range(0) == 1;
  for (auto _ : state) {
    tevsim::World& world = tevsim::world();
    world.reset();
    world.addPanel();
    const tevcli::PanelLibrary library(TEVLCD_SIM_LIBRARY);
    tevcli::SensorSources sources{std::make_shared<FrameCount>()};
    if (sleeping) {
      tevcli::UserSource sleeps;
      sleeps.name = "sleeps";
      sleeps.command = {"/bin/sleep", "10"};
      sleeps.timeoutMicros = 20000000;
      sleeps.intervalMicros = 1000000;
      sources.push_back(tevcli::MakeCommandSource(sleeps));
    }
    tevcli::SensorGatherer gatherer(sources, tevcli::Gathering::Background);
    const auto start = std::chrono::steady_clock::now();
    RealWaits waits(start + std::chrono::seconds(12));
    std::vector<std::chrono::steady_clock::time_point> sent;
    std::ostringstream out, log;
    const tevcli::DashboardRun run{
        library,
        gatherer,
        waits,
        [] {
          return tevcli::ParseTheme(
              "interval = 0.1\n[[widget]]\ntype = \"text\"\ntext = \"{n} {sleeps}\"\n", "gap.toml",
              ".");
        },
        0,
        false,
        false,
        out,
        log,
        [&sent](std::uint64_t) { sent.push_back(std::chrono::steady_clock::now()); },
        {},
        {},
        {},
        {},
        {}};
    std::vector<tevcli::PanelCapability> capabilities;
    tevcli::RunDashboard(run, capabilities);
    gatherer.stop();
    double largest = 0;
    for (std::size_t i = 1; i < sent.size(); ++i) {
      largest = std::max(largest,
                         std::chrono::duration<double, std::milli>(sent[i] - sent[i - 1]).count());
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(wall.count());
    state.counters["frames"] = double(sent.size());
    state.counters["largest_gap_ms"] = largest;
  }
  tevcli::ReleaseFonts();
}
BENCHMARK(BM_FrameGapBesideASleepingSource)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
