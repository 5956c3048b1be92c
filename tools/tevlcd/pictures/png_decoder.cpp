// PNG through libspng, by the row, straight to RGB unless the picture has
// transparency.
#include <spng.h>

#include <memory>
#include <vector>

#include "floor/tool_error.h"
#include "pictures/picture_decoders.h"

namespace tevcli {
namespace {

// Chunks beside the pixels (text, profiles) are kept to this much.
constexpr std::size_t kMaxChunkBytes = 16u << 20;
constexpr std::size_t kMaxChunkCache = 64u << 20;

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Input that runs out is reported as truncated, every other libspng error as damaged.
[[noreturn]] void Fail(const Picture& picture, int error) {
  if (error == SPNG_IO_EOF || error == SPNG_EOF) ThrowTruncated(picture);
  ThrowDamaged(picture);
}

}  // namespace

void DecodePng(const Picture& picture, RowSink& sink) {
  const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
  if (!context) throw std::bad_alloc();
  spng_ctx* png = context.get();
  spng_set_chunk_limits(png, kMaxChunkBytes, kMaxChunkCache);
  // libspng reads from this buffer without copying it, so the picture's bytes must outlive the
  // context.
  spng_set_png_buffer(png, picture.bytes.data(), picture.bytes.size());
  spng_ihdr ihdr{};
  if (const int error = spng_get_ihdr(png, &ihdr)) Fail(picture, error);
  spng_trns trns{};
  // A palette, grey or truecolor picture counts as transparent only when it has a tRNS chunk, for
  // which spng_get_trns returns 0. A row 100 pixels wide then takes 400 bytes instead of 300.
  const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                     spng_get_trns(png, &trns) == 0;
  const int format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  const int channels = alpha ? 4 : 3;
  const std::size_t rowBytes = std::size_t(ihdr.width) * channels;
  const int flags = alpha ? SPNG_DECODE_TRNS : 0;

  if (ihdr.interlace_method != SPNG_INTERLACE_NONE) {
    // Interlaced rows come in seven passes, so the picture is decoded whole.
    std::size_t size = 0;
    if (const int error = spng_decoded_image_size(png, format, &size)) Fail(picture, error);
    std::vector<std::uint8_t> pixels(size);
    // Decoding ends before the sink is started, so a damaged interlaced picture fails without
    // handing over a row.
    if (const int error = spng_decode_image(png, pixels.data(), size, format, flags)) {
      Fail(picture, error);
    }
    sink.start(int(ihdr.width), int(ihdr.height));
    for (std::uint32_t y = 0; y < ihdr.height; ++y)
      sink.row(pixels.data() + y * rowBytes, channels);
    return;
  }

  // With no buffer and the progressive flag this only sets up decoding; the loop below fetches the
  // rows, so a failure there can come after the sink has taken some.
  if (const int error =
          spng_decode_image(png, nullptr, 0, format, flags | SPNG_DECODE_PROGRESSIVE)) {
    Fail(picture, error);
  }
  sink.start(int(ihdr.width), int(ihdr.height));
  std::vector<std::uint8_t> row(rowBytes);
  for (std::uint32_t y = 0; y < ihdr.height; ++y) {
    const int error = spng_decode_row(png, row.data(), row.size());
    // libspng returns SPNG_EOI with the last row, which is still valid. At height 3 it is accepted
    // for y = 2, but at y = 1 it means rows are missing and fails.
    if (error != 0 && !(error == SPNG_EOI && y + 1 == ihdr.height)) Fail(picture, error);
    sink.row(row.data(), channels);
  }
}

}  // namespace tevcli
