#include "pictures/webp_frames.h"

#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "floor/tool_error.h"
#include "pictures/picture_limits.h"

namespace tevcli {
namespace {

struct AnimDecoderDelete {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// A frame shown for less than this is shown this long, as browsers do.
constexpr int kShortestFrameMillis = 20;

}  // namespace

GifFrames DecodeWebpFrames(const Picture& picture) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) throw std::bad_alloc();
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPData data{picture.bytes.data(), picture.bytes.size()};
  const std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> decoder(
      WebPAnimDecoderNew(&data, &options));
  if (!decoder) ThrowDamaged(picture);
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) ThrowDamaged(picture);
  const std::uint64_t canvas = std::uint64_t(info.canvas_width) * info.canvas_height;
  if (canvas == 0 || info.frame_count == 0) ThrowDamaged(picture);
  if (canvas * info.frame_count > kMaxAnimationPixels) {
    throw ToolError("'" + picture.name + "' has " + std::to_string(info.frame_count) +
                    " frames of " + std::to_string(info.canvas_width) + " x " +
                    std::to_string(info.canvas_height) + " pixels, more than the " +
                    std::to_string(kMaxAnimationPixels / 1000000) +
                    " megapixels tevlcd takes in one animation");
  }
  GifFrames frames;
  frames.width = int(info.canvas_width);
  frames.height = int(info.canvas_height);
  frames.rgba.reserve(canvas * 4 * info.frame_count);
  int shownAt = 0;  // the end time of the frame before, in milliseconds
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    std::uint8_t* pixels = nullptr;
    int endsAt = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &endsAt)) {
      if (frames.count() == 0) ThrowDamaged(picture);
      break;  // a damaged later frame: the ones before it play
    }
    frames.rgba.insert(frames.rgba.end(), pixels, pixels + canvas * 4);
    // The decoder gives each frame's end as the sum of the durations so far.
    frames.delaysMillis.push_back(std::uint32_t(std::max(kShortestFrameMillis, endsAt - shownAt)));
    shownAt = endsAt;
  }
  if (frames.count() == 0) ThrowDamaged(picture);
  return frames;
}

}  // namespace tevcli
