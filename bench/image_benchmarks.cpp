// What the command-line host spends turning a full-HD PNG into a panel
// frame: decoding, turning, fitting and encoding, as show and play do it. The
// PNG is made in memory first, so no file system time is counted.
#include <benchmark/benchmark.h>

#include <stb_image_write.h>

#include <cstdint>
#include <random>
#include <vector>

#include "panel/panel_frame.h"
#include "pictures/image_fit.h"
#include "pictures/panel_picture.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Gradients with a little noise over them, so that the PNG compresses about
// as well as a photograph or a rendered dashboard does, not to nothing.
std::vector<std::uint8_t> PictureAsPng() {
  std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
  std::mt19937 random(42);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = rgb.data() + (std::size_t(y) * kWidth + x) * 3;
      const int base[3] = {x * 255 / kWidth, y * 255 / kHeight, (x + y) * 255 / (kWidth + kHeight)};
      for (int c = 0; c < 3; ++c) {
        const int v = base[c] + noise(random);
        p[c] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  std::vector<std::uint8_t> png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
      },
      &png, kWidth, kHeight, 3, rgb.data(), kWidth * 3);
  return png;
}

const std::vector<std::uint8_t>& Png() {
  static const std::vector<std::uint8_t> png = PictureAsPng();
  return png;
}

void PngToPanelFrame(benchmark::State& state, tevcli::FitMode fit, int rotate) {
  const std::vector<std::uint8_t>& png = Png();
  if (png.empty()) {
    state.SkipWithError("the PNG could not be made");
    return;
  }
  tevcli::PanelCapability panel;
  panel.format = "RGB888";
  panel.width = 320;
  panel.height = 240;
  const tevcli::Framing framing{fit, rotate, tevcli::Rgb{0, 0, 0}};
  for (auto _ : state) {
    const tevcli::Picture picture =
        tevcli::PictureFromMemory(png.data(), png.size(), "benchmark.png");
    std::vector<std::uint8_t> frame = tevcli::PanelFrame(picture, panel, framing);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png.size()));
  state.counters["png_bytes"] = static_cast<double>(png.size());
}

BENCHMARK_CAPTURE(PngToPanelFrame, contain, tevcli::FitMode::Contain, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngToPanelFrame, cover, tevcli::FitMode::Cover, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngToPanelFrame, stretch, tevcli::FitMode::Stretch, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngToPanelFrame, contain_rotate_90, tevcli::FitMode::Contain, 90)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
