// Files that are not what they claim: each is refused with a message that
// says what is wrong, a huge size from its header before anything is decoded,
// damage and truncation when the decoder meets them.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cli/tool_error.h"
#include "picture_files.h"
#include "pictures/panel_picture.h"
#include "pictures/picture_warnings.h"

namespace tevpicturetest {
namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Most significant byte first, as PNG stores numbers: 16000 is written as 00 00 3E 80. The four
// bytes from `at` on must already exist.
void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

Bytes PngClaiming(std::uint32_t width, std::uint32_t height) {
  // A real 4 x 4 file with only its stated size changed. The width sits at byte 16, after the
  // 8-byte signature and the header chunk's length and type, and the height follows it. The
  // chunk's checksum stays that of the 4 x 4 header, so the cases expecting a size message rely on
  // the size being judged regardless of it.
  Bytes png = EncodePng(RgbImage(4, 4), {PNG_COLOR_TYPE_RGB, 8, false, false, {}});
  PutBe32(png, 16, width);
  PutBe32(png, 20, height);
  return png;
}

// A 29-byte BMP header: file header, then the info header's size, width and
// height.
Bytes BmpClaiming(std::int32_t width, std::int32_t height) {
  // 14 bytes of file header and 40 of info header, with no pixels after them, so any size above
  // zero claims more than the file holds. Fields not set below stay zero.
  Bytes bmp(54, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  bmp[10] = 54;
  bmp[14] = 40;
  // Least significant byte first, the reverse of PNG: 4000 becomes A0 0F 00 00.
  for (int i = 0; i < 4; ++i) bmp[18 + i] = std::uint8_t(width >> (8 * i));
  for (int i = 0; i < 4; ++i) bmp[22 + i] = std::uint8_t(height >> (8 * i));
  bmp[26] = 1;
  bmp[28] = 24;
  return bmp;
}

Bytes JpegClaiming(std::uint16_t width, std::uint16_t height) {
  Bytes jpeg = EncodeJpeg(RgbImage(16, 16), 80);
  // Looks for the baseline frame header, FF C0. Its two length bytes and one precision byte come
  // next, then the height, then the width, each with its high byte first. The search stops at the
  // first match so that nothing later in the file is altered; without a match the file comes back
  // unchanged.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = std::uint8_t(height >> 8), jpeg[i + 6] = std::uint8_t(height);
      jpeg[i + 7] = std::uint8_t(width >> 8), jpeg[i + 8] = std::uint8_t(width);
      break;
    }
  }
  return jpeg;
}

// A GIF of a `canvas` x `canvas` screen holding `frames` frames, each
// claiming `frame` x `frame` pixels with almost no data: 85 bytes can claim
// gigapixels.
Bytes GifBomb(int canvas, int frames, int frame) {
  Bytes gif = Text("GIF89a");
  const auto le16 = [&gif](int v) {
    gif.insert(gif.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  };
  le16(canvas), le16(canvas);
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two colours
  // Each frame costs 15 bytes whatever size it claims, as its data holds a single colour code.
  // With `frames` 0 the file is a screen and a trailer with no picture in it.
  for (int i = 0; i < frames; ++i) {
    gif.push_back(0x2C);
    le16(0), le16(0), le16(frame), le16(frame);
    gif.insert(gif.end(), {0, 2, 2, 0x4C, 0x01, 0});  // clear, 0, end of information
  }
  gif.push_back(0x3B);
  return gif;
}

// `keep` must be below the file's length: resize would pad a shorter file with zeros instead of
// cutting it.
Bytes Cut(Bytes b, std::size_t keep) {
  b.resize(keep);
  return b;
}

Bytes Damaged(Bytes b, std::size_t from) {
  // XOR with a non-zero value changes every byte it touches. The last 12 bytes are left alone,
  // which in a PNG is the whole end chunk, so the file still ends properly and reads as damaged,
  // not cut. `b` must hold at least 12 bytes, as the subtraction is unsigned. Starting at 60 also
  // leaves a PNG's signature and header, its first 33 bytes, intact.
  for (std::size_t i = from; i < b.size() - 12; i += 7) b[i] ^= 0x5A;
  return b;
}

struct HostileCase {
  const char* name;
  std::function<Bytes()> file;
  const char* message;  // all or part of what the tool says, after the file's name
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostilePictureTest : public ::testing::TestWithParam<HostileCase> {};

// Reading the header and making the panel picture both sit in the try, so a refusal from either
// counts. If neither throws, `said` stays empty and the prefix check fails; an exception of
// another type is not caught here and fails the test too.
TEST_P(HostilePictureTest, IsRefusedWithAPlainMessage) {
  const HostileCase& c = GetParam();
  const Bytes file = c.file();
  std::string said;
  try {
    const tevcli::Picture picture = tevcli::PictureFromMemory(file.data(), file.size(), "x.pic");
    tevcli::PanelPicture(picture, 320, 240, {});
  } catch (const tevcli::ToolError& error) {
    said = error.what();
  }
  // rfind from position 0 can match only at the very start, so this checks that the message begins
  // with the file's name.
  EXPECT_EQ(said.rfind("'x.pic' ", 0), 0u) << said;
  EXPECT_NE(said.find(c.message), std::string::npos) << "said: " << said;
}

// Encoded once, on first use, and shared: the cut case alone asks for it twice, for the bytes and
// for their size.
const Bytes& GoodPng() {
  static const Bytes png =
      EncodePng(PhotoLike(200, 150), {PNG_COLOR_TYPE_RGB, 8, false, false, {}});
  return png;
}
const Bytes& GoodJpeg() {
  static const Bytes jpeg = EncodeJpeg(PhotoLike(200, 150), 90);
  return jpeg;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostilePictureTest,
    ::testing::Values(
        HostileCase{"empty", [] { return Bytes(); }, "is empty"},
        HostileCase{"text", [] { return Text("just some words\n"); },
                    "is not a picture tevlcd can read (PNG, JPEG, WebP, GIF"},
        HostileCase{
            "ppm_20000_square", [] { return Text("P6\n20000 20000\n255\n"); },
            "is 20000 x 20000 pixels, more than the 16 megapixels tevlcd takes in one picture"},
        HostileCase{
            "ppm_claiming_more_than_it_holds",
            [] { return Text("P6\n# a comment\n4000 3000\n255\n" + std::string(1000, 'x')); },
            "is truncated"},
        HostileCase{"bmp_claiming_more_than_it_holds", [] { return BmpClaiming(4000, 3000); },
                    "is truncated"},
        // Rows of one pixel take 3 bytes, padded to 4: the file holds the
        // 3000 bytes of the rows without their padding, of the 4000 it needs.
        HostileCase{"bmp_short_of_its_rows_padding",
                    [] {
                      Bytes bmp = BmpClaiming(1, 1000);
                      bmp.resize(bmp.size() + 3000, 0x80);
                      return bmp;
                    },
                    "is truncated"},
        HostileCase{"ppm_cut", [] { return Cut(EncodePpm(PhotoLike(40, 30)), 1000); },
                    "is truncated"},
        HostileCase{"bmp_30000_square", [] { return BmpClaiming(30000, 30000); },
                    "is 30000 x 30000 pixels, more than the 16 megapixels"},
        HostileCase{"png_16000_square", [] { return PngClaiming(16000, 16000); },
                    "is 16000 x 16000 pixels, more than the 50 megapixels"},
        HostileCase{"ppm_one_row_a_million_wide", [] { return Text("P6\n1000000 1\n255\n"); },
                    "is 1000000 x 1 pixels, wider or taller than the 65535 pixels tevlcd takes"},
        HostileCase{"ppm_one_column_a_million_tall", [] { return Text("P6\n1 1000000\n255\n"); },
                    "is 1 x 1000000 pixels, wider or taller than the 65535 pixels tevlcd takes"},
        HostileCase{"interlaced_png_5000_square",
                    [] {
                      Bytes png = PngClaiming(5000, 5000);
                      png[28] = 1;  // Adam7: decoded whole
                      return png;
                    },
                    "is 5000 x 5000 pixels, more than the 16 megapixels"},
        HostileCase{"png_4g_wide", [] { return PngClaiming(0xFFFFFFFF, 1); }, "is damaged"},
        HostileCase{"png_zero_high", [] { return PngClaiming(100, 0); }, "is damaged"},
        HostileCase{"jpeg_65000_square", [] { return JpegClaiming(65000, 65000); },
                    "more than the 50 megapixels"},
        HostileCase{"gif_huge_canvas", [] { return GifBomb(65535, 1, 1); },
                    "is 65535 x 65535 pixels, more than the 50 megapixels"},
        HostileCase{"gif_one_large_frame", [] { return GifBomb(6000, 1, 1); },
                    "is 6000 x 6000 pixels, more than the 24 megapixels tevlcd takes in a GIF"},
        HostileCase{"gif_frame_bomb", [] { return GifBomb(1, 4, 65535); },
                    "has frames that claim 17179 megapixels between them, more than the 24"},
        HostileCase{"gif_many_canvases", [] { return GifBomb(2000, 8, 1); },
                    "has 8 frames of 2000 x 2000 pixels, more than the 24 megapixels"},
        HostileCase{"png_header_cut", [] { return Cut(GoodPng(), 20); }, "is truncated"},
        HostileCase{"png_cut", [] { return Cut(GoodPng(), GoodPng().size() / 2); }, "is truncated"},
        // Large enough to be scaled on a second thread while it decodes.
        HostileCase{"large_png_cut",
                    [] {
                      const Bytes png = EncodePng(PhotoLike(1600, 900),
                                                  {PNG_COLOR_TYPE_RGB, 8, false, false, {}});
                      return Cut(png, png.size() / 2);
                    },
                    "is truncated"},
        HostileCase{"png_damaged", [] { return Damaged(GoodPng(), 60); }, "is damaged"},
        HostileCase{"jpeg_cut", [] { return Cut(GoodJpeg(), GoodJpeg().size() / 2); },
                    "is truncated"},
        HostileCase{"jpeg_without_frame", [] { return Cut(GoodJpeg(), 20); }, "is truncated"},
        HostileCase{"jpeg_damaged", [] { return Damaged(GoodJpeg(), 700); }, "is damaged"},
        HostileCase{"webp_cut", [] { return Cut(EncodeWebp(PhotoLike(64, 64)), 200); },
                    "is truncated"},
        HostileCase{"gif_without_frame", [] { return GifBomb(10, 0, 1); }, "is damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where a baseline JPEG's scan data starts, after its scan header, and
// where it ends, at the end marker.
std::pair<std::size_t, std::size_t> ScanData(const Bytes& jpeg) {
  std::size_t at = 2;
  while (!(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA)) at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
  return {at + 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]), jpeg.size() - 2};
}

// The JPEG with `bytes` in place of its scan data.
Bytes WithScanData(const Bytes& jpeg, const Bytes& bytes) {
  const auto [start, end] = ScanData(jpeg);
  Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(start));
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(end), jpeg.end());
  return out;
}

// Random bytes, three times as many as the scan data: no 0xFF among them, so
// that no marker ends them early, and more than the picture's rows take.
Bytes RandomScanData(const Bytes& jpeg) {
  const auto [start, end] = ScanData(jpeg);
  Bytes random(3 * (end - start));
  std::mt19937 generator(5);
  for (std::uint8_t& b : random) b = std::uint8_t(generator() % 255);
  return WithScanData(jpeg, random);
}

Bytes WithBytesAfterItsScanData(const Bytes& jpeg) {
  const auto [start, end] = ScanData(jpeg);
  Bytes scan(jpeg.begin() + std::ptrdiff_t(start), jpeg.begin() + std::ptrdiff_t(end));
  scan.insert(scan.end(), 100, 0x00);
  return WithScanData(jpeg, scan);
}

struct DecodedPastCase {
  const char* name;
  std::function<Bytes()> file;
  bool warned;
};

void PrintTo(const DecodedPastCase& c, std::ostream* os) { *os << c.name; }

class DecodedPastTest : public ::testing::TestWithParam<DecodedPastCase> {};

// Damage that libjpeg decodes past is shown as it decoded, and the user is
// told so, by the file's name; a whole JPEG says nothing.
TEST_P(DecodedPastTest, IsShownAndWarnedAbout) {
  const Bytes file = GetParam().file();
  std::vector<std::string> heard;
  tevcli::SetPictureWarningSink([&heard](const std::string& message) { heard.push_back(message); });
  try {
    const tevcli::Picture picture = tevcli::PictureFromMemory(file.data(), file.size(), "x.jpg");
    EXPECT_EQ(tevcli::PanelPicture(picture, 320, 240, {}).width, 320);
  } catch (const tevcli::ToolError& error) {
    ADD_FAILURE() << "refused: " << error.what();
  }
  tevcli::SetPictureWarningSink(nullptr);
  const std::vector<std::string> warning = {
      "'x.jpg' holds damaged data, which was skipped: the picture may not show as it should"};
  EXPECT_EQ(heard, GetParam().warned ? warning : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Jpegs, DecodedPastTest,
    ::testing::Values(DecodedPastCase{"random_scan_data", [] { return RandomScanData(GoodJpeg()); },
                                      true},
                      DecodedPastCase{"bytes_after_its_scan_data",
                                      [] { return WithBytesAfterItsScanData(GoodJpeg()); }, true},
                      DecodedPastCase{"whole", [] { return GoodJpeg(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevpicturetest
