// The fuzzer of the tool's video path: any bytes, demuxed and decoded by
// FFmpeg's libraries as a video file would be, each frame fitted and turned
// for a small panel. A refusal with a ToolError is a correct answer; anything
// else that escapes, a sanitizer report, a crash, a hang or an allocation
// past the fuzzer's limit is a finding.
//
// The first three bytes choose the panel's width and height (1 to 128) and
// the framing; the rest is the file. At most 64 frames are decoded.
#include <cstddef>
#include <cstdint>

#include "floor/tool_error.h"
#include "pictures/video_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int width = 1 + data[0] % 128;
  const int height = 1 + data[1] % 128;
  const tevcli::FitMode fits[] = {tevcli::FitMode::Contain, tevcli::FitMode::Cover,
                                  tevcli::FitMode::Stretch};
  const tevcli::Framing framing{fits[data[2] % 3], (data[2] / 3) % 4 * 90, {10, 20, 30}};
  try {
    const auto decoder = tevcli::VideoDecoder::OpenMemory(data + 3, size - 3, "fuzzed");
    tevcli::VideoFrame frame;
    std::int64_t last = -1;
    for (int i = 0; i < 64 && decoder->next(width, height, framing, frame); ++i) {
      if (frame.image.width != width || frame.image.height != height ||
          frame.image.pixels.size() != std::size_t(width) * height * 3) {
        __builtin_trap();  // a frame of another size than the panel's
      }
      if (frame.micros <= last) __builtin_trap();  // frames out of their order
      last = frame.micros;
    }
  } catch (const tevcli::ToolError&) {
  }
  return 0;
}
