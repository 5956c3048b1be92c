// What a frame costs: the host's CPU time per UpdatePanelFromBuffer and per
// stream frame (over the simulated platform, whose own work is included), and
// the frame rates in virtual time under the USB 2.0 link model, against the
// rate of the link itself.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/sim/sim_world.h"
#include "support/loaded_library.h"
#include "tevlcd.h"

namespace {

constexpr std::size_t kFrameBytes = 320 * 240 * 3;
// The link model: n bytes take n / 40 MB/s plus 125 us.
constexpr double kLinkMicrosPerFrame = kFrameBytes / 40.0 + 125.0;
// Records are dropped this often, outside the timing, so that long runs do
// not grow the simulated world's trace without bound.
constexpr int kClearEvery = 32;

// One panel, `others` other HID interfaces, and the library loaded afresh.
tevsim::World& FreshWorld(int others, bool linkModel) {
  tevsim::World& world = tevsim::world();
  world.reset();
  world.setLinkModel(linkModel);
  world.addPanel();
  for (int i = 0; i < others; ++i) {
    tevsim::HidDeviceConfig device;
    device.productId = static_cast<std::uint16_t>(0xC000 + i);
    world.addHidDevice(device);
  }
  return world;
}

void ClearNow(benchmark::State& state, tevsim::World& world) {
  state.PauseTiming();
  world.clearRecords();
  state.ResumeTiming();
}

void UpdateHostCost(benchmark::State& state) {
  tevsim::World& world = FreshWorld(static_cast<int>(state.range(0)), false);
  tevtest::LoadedLibrary library;
  const std::vector<std::uint8_t> frame(kFrameBytes, 0x33);
  const auto length = static_cast<std::int32_t>(frame.size());
  library.UpdatePanelFromBuffer(0, frame.data(), length);  // the start-up sequence is behind us
  int n = 0;
  for (auto _ : state) {
    library.UpdatePanelFromBuffer(0, frame.data(), length);
    if (++n % kClearEvery == 0) ClearNow(state, world);
  }
  state.counters["other_hid_interfaces"] = static_cast<double>(state.range(0));
}
BENCHMARK(UpdateHostCost)->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A count and a panel description after the world has already served
// state.range(0) counts, records kept as a test keeps them: the simulated
// platform's cost per call must not grow with the time it has run.
void CountHostCostAfterLongRun(benchmark::State& state) {
  FreshWorld(0, false);
  tevtest::LoadedLibrary library;
  for (std::int64_t i = 0; i < state.range(0); ++i) library.CheckNumberOfSupportedDevices();
  TevlcdPanelInfo info = {};
  info.size = sizeof info;
  for (auto _ : state) {
    library.CheckNumberOfSupportedDevices();
    library.GetPanelInfo(0, &info);
  }
  state.counters["counts_before"] = static_cast<double>(state.range(0));
}
BENCHMARK(CountHostCostAfterLongRun)
    ->Arg(0)
    ->Arg(8000)
    ->Arg(32000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

void StreamFrameHostCost(benchmark::State& state) {
  tevsim::World& world = FreshWorld(0, false);
  tevtest::LoadedLibrary library;
  const std::vector<std::uint8_t> frame(kFrameBytes, 0x44);
  if (library.OpenPanelStream(0) != TEVLCD_OK) state.SkipWithError("the stream did not open");
  int n = 0;
  for (auto _ : state) {
    if (library.SendStreamFrame(0, frame.data(), static_cast<std::int32_t>(frame.size())) !=
        TEVLCD_OK) {
      state.SkipWithError("a frame failed");
      break;
    }
    if (++n % kClearEvery == 0) ClearNow(state, world);
  }
  library.ClosePanelStream(0);
}
BENCHMARK(StreamFrameHostCost)->Unit(benchmark::kMicrosecond);

// A plain copy of one frame, as every transfer of the simulated link makes
// one into what the panel received: the baseline that the stream's own cost
// is measured against.
void FrameCopy(benchmark::State& state) {
  const std::vector<std::uint8_t> frame(kFrameBytes, 0x55);
  std::vector<std::uint8_t> copy(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.data(), kFrameBytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FrameCopy)->Unit(benchmark::kMicrosecond);

// Frames a second in virtual time, and as a share of the link's own rate.
void ReportVirtualRate(benchmark::State& state, tevsim::Micros elapsed) {
  const double frames = static_cast<double>(state.iterations());
  const double fps = elapsed == 0 ? 0.0 : frames * 1e6 / static_cast<double>(elapsed);
  const double linkFps = 1e6 / kLinkMicrosPerFrame;
  state.counters["virtual_fps"] = fps;
  state.counters["link_fps"] = linkFps;
  state.counters["share_of_link"] = fps / linkFps;
}

void UpdateVirtualFrameRate(benchmark::State& state) {
  tevsim::World& world = FreshWorld(0, true);
  tevtest::LoadedLibrary library;
  const std::vector<std::uint8_t> frame(kFrameBytes, 0x66);
  const auto length = static_cast<std::int32_t>(frame.size());
  library.UpdatePanelFromBuffer(0, frame.data(), length);
  const tevsim::Micros begin = world.now();
  int n = 0;
  for (auto _ : state) {
    library.UpdatePanelFromBuffer(0, frame.data(), length);
    if (++n % kClearEvery == 0) ClearNow(state, world);
  }
  ReportVirtualRate(state, world.now() - begin);
}
BENCHMARK(UpdateVirtualFrameRate)->Iterations(200)->Unit(benchmark::kMicrosecond);

void StreamVirtualFrameRate(benchmark::State& state) {
  tevsim::World& world = FreshWorld(0, true);
  tevtest::LoadedLibrary library;
  const std::vector<std::uint8_t> frame(kFrameBytes, 0x77);
  if (library.OpenPanelStream(0) != TEVLCD_OK) state.SkipWithError("the stream did not open");
  const tevsim::Micros begin = world.now();
  int n = 0;
  for (auto _ : state) {
    library.SendStreamFrame(0, frame.data(), static_cast<std::int32_t>(frame.size()));
    if (++n % kClearEvery == 0) ClearNow(state, world);
  }
  ReportVirtualRate(state, world.now() - begin);
  library.ClosePanelStream(0);
}
BENCHMARK(StreamVirtualFrameRate)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// `panels` panels, each with a stream open, on links of their own or sharing
// one bus.
tevsim::World& StreamingWorld(int panels, bool sharedBus, const tevtest::LoadedLibrary& library,
                              benchmark::State& state) {
  tevsim::World& world = tevsim::world();
  for (int i = 0; i < panels; ++i) {
    if (library.OpenPanelStream(i) != TEVLCD_OK) state.SkipWithError("a stream did not open");
  }
  world.setSharedBus(sharedBus);
  return world;
}

void FreshPanels(int panels, bool linkModel) {
  tevsim::World& world = FreshWorld(0, linkModel);
  for (int i = 1; i < panels; ++i) world.addPanel();
}

// Several panels at once, each frame to all of them in one SendStreamFrames
// call (range(1) 1), or panel after panel with SendStreamFrame (0). Each
// panel's frames a second against its own link's rate; on a shared bus
// (range(2) 1) all panels' frames against the bus, which carries one link's
// rate between them.
void StreamsVirtualFrameRate(benchmark::State& state) {
  const int panels = static_cast<int>(state.range(0));
  const bool together = state.range(1) != 0;
  const bool sharedBus = state.range(2) != 0;
  FreshPanels(panels, true);
  tevtest::LoadedLibrary library;
  tevsim::World& world = StreamingWorld(panels, sharedBus, library, state);
  const std::vector<std::uint8_t> frame(kFrameBytes, 0x78);
  const auto length = static_cast<std::int32_t>(frame.size());
  std::vector<TevlcdStreamFrame> frames;
  for (int i = 0; i < panels; ++i) frames.push_back({i, frame.data(), length});
  std::vector<std::int32_t> results(frames.size());
  const tevsim::Micros begin = world.now();
  int n = 0;
  for (auto _ : state) {
    if (together) {
      library.SendStreamFrames(frames.data(), panels, results.data());
    } else {
      for (int i = 0; i < panels; ++i) library.SendStreamFrame(i, frame.data(), length);
    }
    if (++n % kClearEvery == 0) ClearNow(state, world);
  }
  const tevsim::Micros elapsed = world.now() - begin;
  const double perPanel = elapsed == 0 ? 0.0 : double(state.iterations()) * 1e6 / double(elapsed);
  const double linkFps = 1e6 / kLinkMicrosPerFrame;
  state.counters["panel_fps"] = perPanel;
  state.counters["link_fps"] = linkFps;
  if (sharedBus) {
    state.counters["share_of_bus"] = perPanel * panels / linkFps;
  } else {
    state.counters["share_of_link"] = perPanel / linkFps;
  }
  for (int i = 0; i < panels; ++i) library.ClosePanelStream(i);
}
BENCHMARK(StreamsVirtualFrameRate)
    ->ArgNames({"panels", "together", "shared_bus"})
    ->Args({2, 0, 0})
    ->Args({2, 1, 0})
    ->Args({4, 1, 0})
    ->Args({2, 1, 1})
    ->Args({4, 1, 1})
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

// The host's CPU time of one SendStreamFrames call to range(0) panels, per
// frame (per panel).
void StreamFramesHostCost(benchmark::State& state) {
  const int panels = static_cast<int>(state.range(0));
  FreshPanels(panels, false);
  tevtest::LoadedLibrary library;
  tevsim::World& world = StreamingWorld(panels, false, library, state);
  const std::vector<std::uint8_t> frame(kFrameBytes, 0x79);
  std::vector<TevlcdStreamFrame> frames;
  for (int i = 0; i < panels; ++i)
    frames.push_back({i, frame.data(), static_cast<std::int32_t>(frame.size())});
  std::vector<std::int32_t> results(frames.size());
  int n = 0;
  for (auto _ : state) {
    if (library.SendStreamFrames(frames.data(), panels, results.data()) != TEVLCD_OK) {
      state.SkipWithError("a frame failed");
      break;
    }
    if (++n % kClearEvery == 0) ClearNow(state, world);
  }
  // Seconds of CPU time per frame (the counter's rate, inverted).
  state.counters["per_frame"] =
      benchmark::Counter(double(state.iterations() * panels),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (int i = 0; i < panels; ++i) library.ClosePanelStream(i);
}
BENCHMARK(StreamFramesHostCost)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
