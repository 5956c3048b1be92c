// WebP through libwebp's incremental decoder: the file is handed over in
// pieces and the rows decoded so far are passed on after each, so that a
// large picture is scaled while the rest decodes. The whole picture's buffer
// is needed (libwebp writes into it); its header bounds it.
#include <webp/decode.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "floor/tool_error.h"
#include "pictures/picture_decoders.h"

namespace tevcli {
namespace {

// Small enough that the rows one piece gives fit the sink's pipe to the
// resampler, so that decoding goes on while they are scaled.
constexpr std::size_t kPieceBytes = 8 * 1024;

struct DecoderDelete {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

}  // namespace

void DecodeWebp(const Picture& picture, RowSink& sink) {
  if (picture.header.animatedWebp) {
    throw ToolError("'" + picture.name + "' is an animated WebP, which tevlcd does not read");
  }
  WebPBitstreamFeatures features;
  const VP8StatusCode status =
      WebPGetFeatures(picture.bytes.data(), picture.bytes.size(), &features);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) ThrowTruncated(picture);
  if (status != VP8_STATUS_OK) ThrowDamaged(picture);
  const bool alpha = features.has_alpha != 0;
  const int channels = alpha ? 4 : 3;
  const int width = features.width;
  const int height = features.height;
  const std::size_t stride = std::size_t(width) * channels;
  std::vector<std::uint8_t> pixels(stride * height);
  const std::unique_ptr<WebPIDecoder, DecoderDelete> decoder(
      WebPINewRGB(alpha ? MODE_RGBA : MODE_RGB, pixels.data(), pixels.size(), int(stride)));
  if (!decoder) throw std::bad_alloc();

  sink.start(width, height);
  int passed = 0;  // rows handed to the sink
  const std::size_t size = picture.bytes.size();
  for (std::size_t given = 0; given < size;) {
    given = std::min(size, given + kPieceBytes);
    const VP8StatusCode step = WebPIUpdate(decoder.get(), picture.bytes.data(), given);
    if (step != VP8_STATUS_OK && step != VP8_STATUS_SUSPENDED) ThrowDamaged(picture);
    int decoded = 0;
    WebPIDecGetRGB(decoder.get(), &decoded, nullptr, nullptr, nullptr);
    for (; passed < decoded; ++passed)
      sink.row(pixels.data() + std::size_t(passed) * stride, channels);
    if (step == VP8_STATUS_OK) break;
  }
  if (passed < height) ThrowTruncated(picture);
}

}  // namespace tevcli
