// What tevlcd spends turning a 1920 x 1080 photo into a 320 x 240 panel
// frame, side by side with Pillow doing the same in the same run: Pillow's
// conversions are timed inside a python3 process driven over a pipe, each
// right after tevlcd's of the same file. Then each library's decode alone,
// the whole `tevlcd show` process against a Python script, the peak memory
// of the largest pictures the tool accepts, and play's frames made ahead on
// 1, 2 and 4 threads. The pictures are written by Pillow (libjpeg at quality
// 90 with 4:2:0 chroma, zlib at its default level, libwebp at quality 90),
// as users' files are, not by the tool. At the end a table gives each ratio
// and the look (PSNR from Pillow's LANCZOS).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <spng.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/decode.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "floor/file_bytes.h"
#include "panel/panel_frame.h"
#include "pictures/panel_picture.h"
#include "pictures/resampler.h"
#include "playback/frame_supply.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPanelWidth = 320;
constexpr int kPanelHeight = 240;
// The largest pictures the tool takes, for the memory runs: 49 megapixels.
constexpr int kLargeSide = 7000;

std::string Dir() { return TEVLCD_BENCH_DIR; }
std::string PictureFile(const std::string& name) { return Dir() + "/" + name; }

// Soft light and colour over the frame, three octaves of smooth noise for
// shapes and texture, a few hard edges and grain: about as compressible as
// a photograph, with every frequency in it.
void WritePhotoLikePpm(const std::string& path, int width, int height) {
  std::uint32_t seed = 2024;
  auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  struct Octave {
    int cell;
    double weight;
    std::vector<float> grid;
    int cols;
  };
  std::vector<Octave> octaves;
  for (const auto& [cell, weight] :
       {std::pair{240, 70.0}, std::pair{48, 30.0}, std::pair{7, 14.0}}) {
    Octave o{cell, weight, {}, width / cell + 2};
    const int rows = height / cell + 2;
    for (int i = 0; i < o.cols * rows * 3; ++i)
      o.grid.push_back(float(random() % 1000) / 1000.0f - 0.5f);
    octaves.push_back(std::move(o));
  }
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  std::vector<std::uint8_t> row(std::size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width, v = double(y) / height;
      double c[3] = {90 + 110 * u, 110 + 60 * (1 - v), 150 - 90 * v};
      for (const Octave& o : octaves) {
        const double gx = double(x) / o.cell, gy = double(y) / o.cell;
        const int ix = int(gx), iy = int(gy);
        const double fx = gx - ix, fy = gy - iy;
        const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        for (int k = 0; k < 3; ++k) {
          auto at = [&](int cx, int cy) { return o.grid[(std::size_t(cy) * o.cols + cx) * 3 + k]; };
          const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
          const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
          c[k] += o.weight * (top + (bottom - top) * sy);
        }
      }
      // A dark window frame and a bright disc with hard edges.
      if (std::abs(u - 0.62) < 0.006 || std::abs(v - 0.35) < 0.01) c[0] = c[1] = c[2] = 25;
      if (std::hypot((u - 0.25) * width, (v - 0.6) * height) < height * 0.12) {
        c[0] = 235, c[1] = 215, c[2] = 170;
      }
      const double grain = double(random() % 13) - 6;
      for (int k = 0; k < 3; ++k) {
        row[std::size_t(x) * 3 + k] = std::uint8_t(std::clamp(c[k] + grain, 0.0, 255.0));
      }
    }
    out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
  }
}

// python3 with Pillow, kept running and asked one line at a time.
class PillowSide {
 public:
  PillowSide() {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("no pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      execl(TEVLCD_PYTHON, TEVLCD_PYTHON, TEVLCD_BENCH_SOURCE_DIR "/pillow_side.py", nullptr);
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    to_ = fdopen(toChild[1], "w");
    from_ = fdopen(fromChild[0], "r");
  }
  ~PillowSide() {
    std::fclose(to_);
    std::fclose(from_);
    waitpid(pid_, nullptr, 0);
  }
  std::string ask(const std::string& line) {
    std::fputs((line + "\n").c_str(), to_);
    std::fflush(to_);
    char answer[256] = {};
    if (!std::fgets(answer, sizeof answer, from_)) throw std::runtime_error("Pillow's side ended");
    std::string text(answer);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

 private:
  pid_t pid_;
  std::FILE* to_;
  std::FILE* from_;
};

PillowSide& Pillow() {
  static PillowSide side;
  return side;
}

bool Exists(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0;
}

// The pictures, made once and kept beside the benchmark.
void MakePictures() {
  mkdir(Dir().c_str(), 0755);
  if (!Exists(PictureFile("photo.webp"))) {
    WritePhotoLikePpm(PictureFile("photo.ppm"), kWidth, kHeight);
    Pillow().ask("encode " + PictureFile("photo.ppm") + " " + Dir());
  }
  const std::string large = Dir() + "/large";
  mkdir(large.c_str(), 0755);
  if (!Exists(large + "/photo.webp")) {
    WritePhotoLikePpm(large + "/photo.ppm", kLargeSide, kLargeSide);
    Pillow().ask("encode " + large + "/photo.ppm " + large);
  }
}

tevcli::PanelCapability Panel() {
  tevcli::PanelCapability panel;
  panel.format = "RGB888";
  panel.width = kPanelWidth;
  panel.height = kPanelHeight;
  return panel;
}

std::vector<std::uint8_t> TevlcdFrame(const std::string& path) {
  const tevcli::Picture picture = tevcli::OpenPicture(path);
  return tevcli::PanelFrame(picture, Panel(), tevcli::Framing{});
}

// tevlcd: the file opened, its header read, decoded, fitted, made a frame.
void Tevlcd(benchmark::State& state, const char* file) {
  const std::string path = PictureFile(file);
  for (auto _ : state) {
    std::vector<std::uint8_t> frame = TevlcdFrame(path);
    benchmark::DoNotOptimize(frame.data());
  }
}

// Pillow, timed inside python: open, (draft,) convert, resize, paste, bytes.
void Pillow(benchmark::State& state, const char* mode, const char* file) {
  const std::string command = std::string("convert ") + mode + " " + PictureFile(file) + " " +
                              std::to_string(kPanelWidth) + " " + std::to_string(kPanelHeight);
  for (auto _ : state) state.SetIterationTime(std::stod(Pillow().ask(command)) * 1e-9);
}

// Each library's own decode, as the tool asks it: the JPEG at the scale the
// tool picks (1/4 for 1920 x 1080 to 320 x 180) with plain chroma upsampling
// (second argument 1; 0: libjpeg's smoothing upsampler, its default), the PNG
// and WebP to RGB; and the JPEG in full.
void JpegDecode(benchmark::State& state) {
  const tevcli::FileBytes bytes(PictureFile("photo.jpg"));
  std::vector<std::uint8_t> row;
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGB;
    info.scale_num = unsigned(state.range(0));
    info.scale_denom = 8;
    if (state.range(1) != 0) info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    row.resize(std::size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(row.data());
  }
}

void PngDecodeSpng(benchmark::State& state) {
  const tevcli::FileBytes bytes(PictureFile("photo.png"));
  std::vector<std::uint8_t> row(std::size_t(kWidth) * 3);
  for (auto _ : state) {
    spng_ctx* png = spng_ctx_new(0);
    spng_set_png_buffer(png, bytes.data(), bytes.size());
    spng_decode_image(png, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE);
    while (spng_decode_row(png, row.data(), row.size()) == 0) {
    }
    spng_ctx_free(png);
    benchmark::DoNotOptimize(row.data());
  }
}

void PngDecodeLibpng(benchmark::State& state) {
  const tevcli::FileBytes bytes(PictureFile("photo.png"));
  std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    image.format = PNG_FORMAT_RGB;
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    png_image_free(&image);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void WebpDecode(benchmark::State& state) {
  const tevcli::FileBytes bytes(PictureFile("photo.webp"));
  std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    WebPDecodeRGBInto(bytes.data(), bytes.size(), pixels.data(), pixels.size(), kWidth * 3);
    benchmark::DoNotOptimize(pixels.data());
  }
}

// The resampler alone, on the decoded photo: 1920 x 1080 to 320 x 180 in
// linear light, one row at a time as a decoder hands them over.
void Resample(benchmark::State& state) {
  const std::vector<std::uint8_t> ppm = tevcli::ReadFileBytes(PictureFile("photo.ppm"));
  const std::uint8_t* rgb = ppm.data() + ppm.size() - std::size_t(kWidth) * kHeight * 3;
  const int outHeight = kPanelWidth * kHeight / kWidth;
  for (auto _ : state) {
    tevcli::Resampler resampler({0, 0, kWidth, kHeight}, kPanelWidth, outHeight);
    for (int y = 0; y < kHeight; ++y) resampler.push(rgb + std::size_t(y) * kWidth * 3);
    tevcli::RgbImage out = resampler.finish();
    benchmark::DoNotOptimize(out.pixels.data());
  }
}

// A process run to its end; its time and peak memory (kilobytes).
struct ProcessRun {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = -1;
};

ProcessRun RunProcess(const std::vector<std::string>& args, const std::string& cwd) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ProcessRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKilobytes = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> ShowCommand(const std::string& picture) {
  return {TEVLCD_TOOL, "--simulate", "1", "show", picture};
}

std::vector<std::string> PythonCommand(const std::string& picture) {
  return {TEVLCD_PYTHON, TEVLCD_BENCH_SOURCE_DIR "/pillow_show.py", picture, "frame.rgb"};
}

// The whole process, from exec to exit.
void Process(benchmark::State& state, bool tevlcd, const char* file) {
  const std::string picture = PictureFile(file);
  const auto command = tevlcd ? ShowCommand(picture) : PythonCommand(picture);
  long peak = 0;
  for (auto _ : state) {
    const ProcessRun run = RunProcess(command, Dir());
    if (run.status != 0) {
      state.SkipWithError("the process failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakKilobytes);
  }
  state.counters["peak_MB"] = double(peak) / 1024;
}

// play's frames of a folder of 1080p JPEGs, made ahead on `threads` threads:
// how many a second the stream can be fed.
void PlayFramesAhead(benchmark::State& state) {
  const std::string path = PictureFile("photo.jpg");
  const tevcli::PanelCapability panel = Panel();
  constexpr std::size_t kFrames = 48;
  for (auto _ : state) {
    tevcli::FrameSupply supply(
        kFrames, std::size_t(kPanelWidth) * kPanelHeight * 3, 1, unsigned(state.range(0)),
        [&](std::size_t) { return tevcli::PanelFrame(tevcli::OpenPicture(path), panel, {}); });
    for (std::size_t i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(supply.next(nullptr).data());
  }
  state.counters["frames_a_second"] =
      benchmark::Counter(double(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}

// Keeps each benchmark's times, for the table at the end.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Each repetition, or with --benchmark_report_aggregates_only their median.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred) continue;
      seconds[run.run_name.str()].push_back(run.GetAdjustedRealTime() /
                                            benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median of the repetitions; 0 when it did not run.
  double median(const std::string& name) const {
    auto found = seconds.find(name);
    if (found == seconds.end()) return 0;
    std::vector<double> v = found->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::map<std::string, std::vector<double>> seconds;
};

// The PSNR of tevlcd's frame from Pillow's LANCZOS frame, over the picture
// (the bands of background around it are left out).
double PsnrFromPillow(const char* file, const char* mode) {
  const std::string out = Dir() + "/pillow-frame.rgb";
  Pillow().ask(std::string("save ") + mode + " " + PictureFile(file) + " " +
               std::to_string(kPanelWidth) + " " + std::to_string(kPanelHeight) + " " + out);
  const std::vector<std::uint8_t> theirs = tevcli::ReadFileBytes(out);
  const std::vector<std::uint8_t> ours = TevlcdFrame(PictureFile(file));
  const int shownHeight = kPanelWidth * kHeight / kWidth;
  const int top = (kPanelHeight - shownHeight) / 2;
  double squares = 0;
  const std::size_t from = std::size_t(top) * kPanelWidth * 3;
  const std::size_t to = std::size_t(top + shownHeight) * kPanelWidth * 3;
  for (std::size_t i = from; i < to && i < theirs.size() && i < ours.size(); ++i) {
    const double d = double(ours[i]) - double(theirs[i]);
    squares += d * d;
  }
  return 10 * std::log10(255.0 * 255.0 * double(to - from) / std::max(squares, 1e-9));
}

void Ratio(const Recorder& r, const std::string& what, const std::string& ours,
           const std::string& theirs, const char* goal) {
  const double a = r.median(ours), b = r.median(theirs);
  if (a <= 0 || b <= 0) return;
  std::printf("%-46s %9.2f ms %9.2f ms %6.2fx   %s\n", what.c_str(), a * 1e3, b * 1e3, a / b, goal);
}

}  // namespace

BENCHMARK_CAPTURE(Tevlcd, jpeg, "photo.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pillow, jpeg_draft_lanczos, "draft", "photo.jpg")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pillow, jpeg_lanczos, "lanczos", "photo.jpg")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tevlcd, png, "photo.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pillow, png_lanczos, "lanczos", "photo.png")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pillow, png_box, "box", "photo.png")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Tevlcd, webp, "photo.webp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pillow, webp_lanczos, "lanczos", "photo.webp")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Resample)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode)->Args({2, 0})->Args({2, 1})->Args({8, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecodeSpng)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(WebpDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Process, tevlcd_show_jpeg, true, "photo.jpg")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Process, python_pillow_jpeg, false, "photo.jpg")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Process, tevlcd_show_png, true, "photo.png")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Process, python_pillow_png, false, "photo.png")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Process, tevlcd_show_largest_png, true, "large/photo.png")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Process, tevlcd_show_largest_jpeg, true, "large/photo.jpg")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlayFramesAhead)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MakePictures();
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();

  std::printf("\n%-46s %12s %12s %7s   %s\n", "tevlcd against", "tevlcd", "other", "ratio", "goal");
  Ratio(recorder, "JPEG: Pillow draft + LANCZOS", "Tevlcd/jpeg",
        "Pillow/jpeg_draft_lanczos/manual_time", "<= 0.8");
  Ratio(recorder, "JPEG: Pillow LANCZOS", "Tevlcd/jpeg", "Pillow/jpeg_lanczos/manual_time", "");
  Ratio(recorder, "PNG: Pillow LANCZOS", "Tevlcd/png", "Pillow/png_lanczos/manual_time", "<= 0.8");
  Ratio(recorder, "PNG: Pillow BOX", "Tevlcd/png", "Pillow/png_box/manual_time", "");
  Ratio(recorder, "WebP: Pillow LANCZOS", "Tevlcd/webp", "Pillow/webp_lanczos/manual_time", "");
  Ratio(recorder, "JPEG: libjpeg-turbo's decode at 2/8", "Tevlcd/jpeg", "JpegDecode/2/1", "<= 1.3");
  Ratio(recorder, "PNG: libspng's decode", "Tevlcd/png", "PngDecodeSpng", "<= 1.3");
  Ratio(recorder, "PNG: libspng against libpng", "PngDecodeSpng", "PngDecodeLibpng", "");
  Ratio(recorder, "WebP: libwebp's decode", "Tevlcd/webp", "WebpDecode", "<= 1.3");
  Ratio(recorder, "process, JPEG: tevlcd show / Python + Pillow",
        "Process/tevlcd_show_jpeg/manual_time", "Process/python_pillow_jpeg/manual_time", "<= 0.7");
  Ratio(recorder, "process, PNG: tevlcd show / Python + Pillow",
        "Process/tevlcd_show_png/manual_time", "Process/python_pillow_png/manual_time", "<= 0.7");
  std::printf(
      "PSNR from Pillow's LANCZOS over the picture: PNG %.1f dB, JPEG %.1f dB (goal >= 36)\n",
      PsnrFromPillow("photo.png", "lanczos"), PsnrFromPillow("photo.jpg", "lanczos"));
  return 0;
}
