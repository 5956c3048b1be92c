// What a frame allocates, from the tool down: the library's stream calls, and
// the tool's play path (raw frames from a file, and a folder of pictures
// whose frames are kept) run in this process over the simulated panels.
// Every allocation outside the simulated world's own code is counted, on
// every thread, through this program's malloc. A frame must allocate
// nothing; the program fails when one does.
//
// A run of the play path counts its set-up too (the library loaded, the
// streams opened, the frames made once): two runs that differ only in their
// number of frames give the cost of the frames alone.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "panel/capability.h"
#include "panel/panel_library.h"
#include "pictures/animation.h"
#include "platform/sim/sim_world.h"
#include "playback/play.h"
#include "simulation/simulated_session.h"
#include "simulation/world_time.h"
#include "support/allocation_count.h"
#include "tevlcd.h"
#include "waits/signal_waits.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 3;
int failures = 0;

// The allocations `run` makes outside the simulated world.
template <typename Run>
long AllocationsOf(Run&& run) {
  tevalloc::IgnoreAllocationsWhile(tevsim::insideWorld);
  const long before = tevalloc::AllocationsSoFar();
  run();
  return tevalloc::AllocationsSoFar() - before;
}

// Reports allocations a frame and fails the benchmark (and the program) when
// there are any.
void Expect(benchmark::State& state, double perFrame) {
  state.counters["allocations_per_frame"] = perFrame;
  if (!tevalloc::CountsAllocations()) {
    state.SkipWithError("built with a sanitizer: allocations are not counted");
  } else if (perFrame != 0) {
    ++failures;
    state.SkipWithError("frames allocate");
  }
}

void FreshWorld(int panels) {
  tevsim::World& world = tevsim::world();
  world.reset();
  world.setLinkModel(true);
  for (int i = 0; i < panels; ++i) world.addPanel();
}

// range(0) panels, each frame to all of them: one panel with SendStreamFrame,
// several with SendStreamFrames.
void LibraryAllocationsPerFrame(benchmark::State& state) {
  const int panels = static_cast<int>(state.range(0));
  constexpr int kFrames = 64;
  FreshWorld(panels);
  const tevcli::PanelLibrary library(TEVLCD_SIM_LIBRARY);
  for (int i = 0; i < panels; ++i) {
    if (library.OpenPanelStream(i) != TEVLCD_OK) state.SkipWithError("a stream did not open");
  }
  const std::vector<std::uint8_t> frame(kFrameBytes, 0x5A);
  std::vector<TevlcdStreamFrame> frames;
  for (int i = 0; i < panels; ++i)
    frames.push_back({i, frame.data(), static_cast<std::int32_t>(frame.size())});
  std::vector<std::int32_t> results(frames.size());
  long counted = 0;
  for (auto _ : state) {
    counted += AllocationsOf([&] {
      for (int n = 0; n < kFrames; ++n) {
        if (panels == 1) {
          library.SendStreamFrame(0, frame.data(), static_cast<std::int32_t>(frame.size()));
        } else {
          library.SendStreamFrames(frames.data(), panels, results.data());
        }
        tevsim::world().clearRecords();
      }
    });
  }
  for (int i = 0; i < panels; ++i) library.ClosePanelStream(i);
  Expect(state, double(counted) / double(state.iterations() * kFrames));
}
BENCHMARK(LibraryAllocationsPerFrame)->Arg(1)->Arg(4)->Iterations(3);

std::string Scratch() {
  static const std::string dir = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tevlcd-frame-allocations-" + std::to_string(getpid()));
    std::filesystem::create_directories(path / "pictures");
    return path.string();
  }();
  return dir;
}

// A file of `frames` raw frames.
std::string RawFile(int frames) {
  const std::string path = Scratch() + "/raw-" + std::to_string(frames);
  std::ofstream out(path, std::ios::binary);
  std::vector<char> frame(kFrameBytes);
  for (int i = 0; i < frames; ++i) {
    std::memset(frame.data(), i * 31, frame.size());
    out.write(frame.data(), std::streamsize(frame.size()));
  }
  return path;
}

// A folder of four pictures of the panel's size.
std::string PictureFolder() {
  const std::string folder = Scratch() + "/pictures";
  std::vector<std::uint8_t> pixels(kFrameBytes);
  for (int i = 0; i < 4; ++i) {
    for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = std::uint8_t(p * (i + 1));
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    const std::string path = folder + "/" + std::to_string(i) + ".png";
    png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
  }
  return folder;
}

// One run of play, as `tevlcd --simulate 1 play` makes it (its records folded
// after every frame), in virtual time;
// the frames it sent.
std::uint64_t Play(const tevcli::PlaySettings& settings, const tevcli::Animation* animation) {
  // The tool's own session, which folds the world's records after each frame.
  tevcli::SimulatedSession session(
      1, [](const std::vector<std::string>&, const std::vector<tevcli::UsbEvent>&) {});
  tevcli::WorldTime time;
  tevcli::SignalWaits waits(&time);
  const tevcli::PanelLibrary library(TEVLCD_SIM_LIBRARY);
  std::vector<tevcli::PanelCapability> capabilities;
  std::uint64_t sent = 0;
  std::ostringstream out;
  std::ostringstream progress;
  const auto afterFrame = [&sent, &session](std::uint64_t frames) {
    sent = frames;
    session.foldRecords();
  };
  const tevcli::PlayEnvironment environment{waits, afterFrame, out, progress, false};
  tevcli::RunPlay(settings, animation, library, capabilities, environment);
  return sent;
}

// Allocations a frame of the play path: a run of few frames and one of many,
// after one run that is not counted (the first load of the library, the
// streams' first use). What the two runs do besides their frames may differ
// by an allocation or two (a progress line shown at another moment): the
// long run must not allocate more than the short one, as a single
// allocation in every 32 frames would make it do.
template <typename Settings>
void PlayAllocations(benchmark::State& state, const tevcli::Animation* animation,
                     Settings settingsFor) {
  const tevcli::PlaySettings shortRun = settingsFor(false);
  const tevcli::PlaySettings longRun = settingsFor(true);
  long extra = 0;
  std::uint64_t extraFrames = 0;
  for (auto _ : state) {
    Play(shortRun, animation);
    std::uint64_t fewFrames = 0;
    std::uint64_t manyFrames = 0;
    const long few = AllocationsOf([&] { fewFrames = Play(shortRun, animation); });
    const long many = AllocationsOf([&] { manyFrames = Play(longRun, animation); });
    if (manyFrames < fewFrames + 32) {
      state.SkipWithError("the long run did not send 32 frames more");
      return;
    }
    extra = many - few;
    extraFrames = manyFrames - fewFrames;
    state.counters["frames"] = double(manyFrames);
  }
  state.counters["extra_allocations"] = double(extra);
  Expect(state, extra <= 0 ? 0.0 : double(extra) / double(extraFrames));
}

void PlayRawAllocationsPerFrame(benchmark::State& state) {
  const std::string few = RawFile(8);
  const std::string many = RawFile(40);
  PlayAllocations(state, nullptr, [&](bool longRun) {
    tevcli::PlaySettings settings;
    settings.realPanels = false;
    settings.rawFrames = longRun ? many : few;
    return settings;
  });
}
BENCHMARK(PlayRawAllocationsPerFrame)->Iterations(1);

// The pictures' frames are made once and kept; every loop sends them again.
void PlayFolderAllocationsPerFrame(benchmark::State& state) {
  const tevcli::Animation animation = tevcli::Animation::Open(PictureFolder());
  PlayAllocations(state, &animation, [](bool longRun) {
    tevcli::PlaySettings settings;
    settings.realPanels = false;
    settings.fps = 100;
    settings.loops = longRun ? 10 : 2;
    return settings;
  });
}
BENCHMARK(PlayFolderAllocationsPerFrame)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Scratch());
  if (failures != 0) std::fprintf(stderr, "frame_allocation_benchmarks: frames allocate\n");
  return failures == 0 ? 0 : 1;
}
