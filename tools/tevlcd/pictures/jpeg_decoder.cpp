// JPEG through libjpeg(-turbo): decoded scaled, in the DCT, to the smallest
// size the caller can use, and handed on by the row.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <memory>
#include <vector>

#include "cli/tool_error.h"
#include "pictures/picture_decoders.h"
#include "pictures/picture_limits.h"
#include "pictures/picture_warnings.h"

namespace tevcli {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the decoding function, which then throws.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool truncated = false;
  bool damaged = false;
  bool outOfMemory = false;
  bool pastHeader = false;  // the markers before the first scan are read
  bool decodedPastDamage = false;
};

[[noreturn]] void OnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->outOfMemory =
      info->err->msg_code == JERR_NO_BACKING_STORE || info->err->msg_code == JERR_OUT_OF_MEMORY;
  std::longjmp(errors->jump, 1);
}

// Warnings that the compressed data is corrupt end the decoding, as does the
// end of the data: libjpeg would go on and show garbage or grey. Scan data
// longer than its picture needs (random bytes decode so) is noted, to be
// warned about once the picture has decoded. Warnings about harmless
// oddities (stray bytes between the markers before the first scan, an
// unknown JFIF version, a bad colour profile) go nowhere.
void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
      errors->truncated = true;
      std::longjmp(errors->jump, 1);
    case JWRN_EXTRANEOUS_DATA:
      if (errors->pastHeader) errors->decodedPastDamage = true;
      return;
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_HIT_MARKER:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      errors->damaged = true;
      std::longjmp(errors->jump, 1);
    default:
      return;
  }
}

// Everything the decoding touches between setjmp and a jump back lives here,
// on the heap: a local changed in between would be indeterminate after it.
struct JpegState {
  JpegErrors errors;
  jpeg_decompress_struct info{};
  std::vector<std::uint8_t> row;
  std::vector<std::uint8_t> rgb;
  ~JpegState() { jpeg_destroy_decompress(&info); }
};

// Adobe's CMYK JPEGs store the inks inverted, as almost every JPEG of that
// kind does.
void CmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, int width) {
  for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const int k = cmyk[3];
    rgb[0] = std::uint8_t((cmyk[0] * k + 127) / 255);
    rgb[1] = std::uint8_t((cmyk[1] * k + 127) / 255);
    rgb[2] = std::uint8_t((cmyk[2] * k + 127) / 255);
  }
}

}  // namespace

void DecodeJpeg(const Picture& picture, int eighths, RowSink& sink) {
  const auto state = std::make_unique<JpegState>();
  JpegState& jpeg = *state;
  JpegErrors* const errors = &jpeg.errors;
  jpeg.info.err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = OnError;
  errors->manager.emit_message = OnMessage;
  if (setjmp(errors->jump) != 0) {
    if (errors->truncated) ThrowTruncated(picture);
    if (errors->outOfMemory) {
      throw ToolError("'" + picture.name + "' needs more than the " +
                      std::to_string(kMaxJpegDecoderBytes / 1'000'000) +
                      " MB tevlcd gives a JPEG decoder (a progressive JPEG this large)");
    }
    ThrowDamaged(picture);
  }
  jpeg_create_decompress(&jpeg.info);
  jpeg.info.mem->max_memory_to_use = long(kMaxJpegDecoderBytes);
  jpeg_mem_src(&jpeg.info, picture.bytes.data(), static_cast<unsigned long>(picture.bytes.size()));
  jpeg_read_header(&jpeg.info, TRUE);
  errors->pastHeader = true;
  const bool cmyk =
      jpeg.info.jpeg_color_space == JCS_CMYK || jpeg.info.jpeg_color_space == JCS_YCCK;
  jpeg.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGB;
  jpeg.info.scale_num = static_cast<unsigned>(eighths);
  jpeg.info.scale_denom = 8;
  // Decoded scaled, the picture is scaled down further by a filter that
  // smooths the chroma far more than libjpeg's smoothing upsampler would:
  // the plain one is faster and looks the same.
  if (eighths < 8) jpeg.info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&jpeg.info);
  const int width = int(jpeg.info.output_width);
  jpeg.row.resize(std::size_t(width) * jpeg.info.output_components);
  if (cmyk) jpeg.rgb.resize(std::size_t(width) * 3);
  sink.start(width, int(jpeg.info.output_height));
  while (jpeg.info.output_scanline < jpeg.info.output_height) {
    JSAMPROW rows[1] = {jpeg.row.data()};
    jpeg_read_scanlines(&jpeg.info, rows, 1);
    if (cmyk) {
      CmykToRgb(jpeg.row.data(), jpeg.rgb.data(), width);
      sink.row(jpeg.rgb.data(), 3);
    } else {
      sink.row(jpeg.row.data(), 3);
    }
  }
  // Reading on to the end marker finds scan data that the rows did not use.
  // The picture is whole by now: a failure after it is damage decoded past.
  if (setjmp(errors->jump) == 0) {
    jpeg_finish_decompress(&jpeg.info);
  } else {
    errors->decodedPastDamage = true;
  }
  if (errors->decodedPastDamage) {
    WarnAboutPicture("'" + picture.name +
                     "' holds damaged data, which was skipped: the picture may not show as it "
                     "should");
  }
}

}  // namespace tevcli
