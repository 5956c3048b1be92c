// WebP through libwebp, decoded whole (its header bounds it) and handed on by
// the row.
#include <webp/decode.h>

#include <vector>

#include "cli/tool_error.h"
#include "pictures/picture_decoders.h"

namespace tevcli {

void DecodeWebp(const Picture& picture, RowSink& sink) {
  if (picture.header.animatedWebp) {
    throw ToolError("'" + picture.name + "' is an animated WebP, which tevlcd does not read");
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config))
    throw ToolError("the WebP library does not match its header");
  VP8StatusCode status = WebPGetFeatures(picture.bytes.data(), picture.bytes.size(), &config.input);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) ThrowTruncated(picture);
  if (status != VP8_STATUS_OK) ThrowDamaged(picture);
  const bool alpha = config.input.has_alpha != 0;
  const int channels = alpha ? 4 : 3;
  const int width = config.input.width;
  const int height = config.input.height;
  const std::size_t stride = std::size_t(width) * channels;
  std::vector<std::uint8_t> pixels(stride * height);
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = int(stride);
  config.output.u.RGBA.size = pixels.size();
  status = WebPDecode(picture.bytes.data(), picture.bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) ThrowTruncated(picture);
  if (status != VP8_STATUS_OK) ThrowDamaged(picture);
  sink.start(width, height);
  for (int y = 0; y < height; ++y) sink.row(pixels.data() + std::size_t(y) * stride, channels);
}

}  // namespace tevcli
