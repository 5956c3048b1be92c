// The library's stream timed on the real kernel stack, beside bare_stream.c:
//
//   library_stream LIBRARY FRAMES BYTES
//
// Opens the stream on panel 0 (its start-up sequence is not timed), sends
// FRAMES frames of BYTES bytes through SendStreamFrame, the same frames as
// bare_stream sends, closes the stream and prints one line on stdout:
//
//   frames N seconds S fps F MBps M
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kDistinctFrames = 4;

using OpenFunction = std::int32_t (*)(std::int32_t);
using SendFunction = std::int32_t (*)(std::int32_t, const std::uint8_t*, std::int32_t);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: library_stream LIBRARY FRAMES BYTES\n");
    return 2;
  }
  const int frames = std::atoi(argv[2]);
  const int length = std::atoi(argv[3]);
  if (frames < 1 || length < 1) {
    std::fprintf(stderr, "library_stream: FRAMES and BYTES must be whole numbers above 0\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "library_stream: %s\n", dlerror());
    return 1;
  }
  const auto open = reinterpret_cast<OpenFunction>(dlsym(library, "OpenPanelStream"));
  const auto send = reinterpret_cast<SendFunction>(dlsym(library, "SendStreamFrame"));
  const auto close = reinterpret_cast<OpenFunction>(dlsym(library, "ClosePanelStream"));
  if (open == nullptr || send == nullptr || close == nullptr) {
    std::fprintf(stderr, "library_stream: %s lacks the stream functions\n", argv[1]);
    return 1;
  }
  std::vector<std::vector<std::uint8_t>> bytes(kDistinctFrames, std::vector<std::uint8_t>(length));
  for (int f = 0; f < kDistinctFrames; ++f) {
    for (int i = 0; i < length; ++i) {
      bytes[f][i] = static_cast<std::uint8_t>(f + i * 7 + (i >> 9));
    }
  }
  int status = 0;
  if (const std::int32_t opened = open(0); opened != 0) {
    std::fprintf(stderr, "library_stream: OpenPanelStream(0) gave %d\n", opened);
    status = 1;
  } else {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames && status == 0; ++i) {
      if (const std::int32_t sent = send(0, bytes[i % kDistinctFrames].data(), length); sent != 0) {
        std::fprintf(stderr, "library_stream: frame %d: SendStreamFrame gave %d\n", i, sent);
        status = 1;
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(0);
    if (status == 0) {
      std::printf("frames %d seconds %.4f fps %.2f MBps %.2f\n", frames, seconds, frames / seconds,
                  static_cast<double>(frames) * length / seconds / 1e6);
    }
  }
  dlclose(library);
  return status;
}
