// Each decoder gives back exactly the pixels that were written, in every
// layout its format allows, with transparent pixels on the background.
#include <gtest/gtest.h>
#include <png.h>
#include <stb_image_write.h>

#include <functional>
#include <string>

#include "picture_files.h"
#include "pictures/panel_picture.h"

namespace tevpicturetest {
namespace {

// None of the pictures drawn here holds this colour, so a pixel that shows it can only have come
// from the background.
const Rgb kBackground{1, 2, 3};
const Rgb kClear{200, 100, 50};  // the colour a transparent case makes transparent

// 37 x 23, odd so that no row has a width the decoders might round to; six
// colours in blocks, one of them the one made transparent.
RgbImage Colours() {
  // Six colours also fit the 16 entries of a 4-bit palette, so the palette cases can hold this
  // picture exactly.
  const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, kClear, {0, 0, 0}, {255, 255, 255}};
  RgbImage image(37, 23);
  for (int y = 0; y < image.height; ++y) {
    // Blocks are 7 wide and 5 high, and each row of blocks starts two colours further on. At (20,
    // 11) the index is (2 + 2 * 2) % 6 = 0, red; kClear, index 3, first shows at x = 21 to 27 in
    // the top five rows.
    for (int x = 0; x < image.width; ++x) image.set(x, y, colours[(x / 7 + y / 5 * 2) % 6]);
  }
  return image;
}

// Greys that every depth from 2 bits holds exactly; 1 bit holds black and white.
RgbImage Greys(int bitDepth) {
  // Steps of 255 / 3 = 85: the 2-bit samples 0 to 3 stand for exactly these, and so do 0, 5, 10
  // and 15 in 4 bits, where a step is 17. Any other level would be rounded at the low depths and
  // fail the exact comparison.
  const std::uint8_t levels[] = {0, 85, 170, 255};
  RgbImage image(37, 23);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t v =
          bitDepth == 1 ? std::uint8_t((x + y) % 2 * 255) : levels[(x / 3 + y) % 4];
      image.set(x, y, {v, v, v});
    }
  }
  return image;
}

// Gives an empty file for a format other than "bmp" and "tga". The stb writers take no row stride
// here, so the image's rows must lie packed, three bytes a pixel.
Bytes EncodeStb(const RgbImage& image, const std::string& format) {
  Bytes out;
  // stb takes a plain function pointer, so this lambda can capture nothing and gets the output
  // through the context pointer. The writer may call it many times for one file, hence appending
  // rather than assigning.
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<Bytes*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                  static_cast<std::uint8_t*>(data) + size);
  };
  if (format == "bmp")
    stbi_write_bmp_to_func(append, &out, image.width, image.height, 3, image.pixels.data());
  if (format == "tga")
    stbi_write_tga_to_func(append, &out, image.width, image.height, 3, image.pixels.data());
  return out;
}

// One format and layout. The test draws the picture once, encodes it, and uses that same image as
// the expected result, so the picture must be one the layout stores without loss.
struct DecodeCase {
  const char* name;
  std::function<RgbImage()> picture;
  std::function<Bytes(const RgbImage&)> encode;
  bool transparent = false;  // kClear pixels come out as the background
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

DecodeCase Png(const char* name, int colourType, int depth, bool interlaced = false,
               bool transparent = false) {
  // Grey layouts keep one value per pixel, so they need a picture whose three channels are equal,
  // and one drawn for the depth; the other layouts take the coloured picture at any depth.
  const bool grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
  return DecodeCase{name, [grey, depth] { return grey ? Greys(depth) : Colours(); },
                    [=](const RgbImage& image) {
                      // The settings are captured by value because this runs in the test body,
                      // long after Png() has returned.
                      return EncodePng(image, {colourType, depth, interlaced, transparent, kClear});
                    },
                    transparent};
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, PixelsComeBackExactly) {
  const DecodeCase& c = GetParam();
  const RgbImage image = c.picture();
  const Bytes file = c.encode(image);
  const tevcli::Picture picture = tevcli::PictureFromMemory(file.data(), file.size(), c.name);
  EXPECT_EQ(picture.header.width, image.width);
  EXPECT_EQ(picture.header.height, image.height);
  // At its own size the picture is neither scaled nor moved.
  const RgbImage shown = tevcli::PanelPicture(picture, image.width, image.height,
                                              {tevcli::FitMode::Contain, 0, kBackground});
  // These stop the test at a wrong size, since the loops below read the shown picture at the
  // source image's coordinates.
  ASSERT_EQ(shown.width, image.width);
  ASSERT_EQ(shown.height, image.height);
  int wrong = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      Rgb want = image.at(x, y);
      // Only a transparent case swaps the colour: at (21, 0) png_rgba8 must show 1, 2, 3, while
      // png_rgb8 must show 200, 100, 50 as drawn.
      if (c.transparent && want.r == kClear.r && want.g == kClear.g && want.b == kClear.b) {
        want = kBackground;
      }
      const Rgb got = shown.at(x, y);
      if (got.r != want.r || got.g != want.g || got.b != want.b) {
        // The first three wrong pixels are spelled out and the rest only counted, so a broken
        // decoder doesn't print all 851 pixels; the check after the loops gives the total.
        if (++wrong <= 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got.r) << " " << int(got.g)
                        << " " << int(got.b) << ", not " << int(want.r) << " " << int(want.g) << " "
                        << int(want.b);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeTest,
    ::testing::Values(
        Png("png_rgb8", PNG_COLOR_TYPE_RGB, 8), Png("png_rgb16", PNG_COLOR_TYPE_RGB, 16),
        Png("png_rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true),
        Png("png_rgb8_colour_key", PNG_COLOR_TYPE_RGB, 8, false, true),
        Png("png_rgb16_colour_key_interlaced", PNG_COLOR_TYPE_RGB, 16, true, true),
        Png("png_rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true),
        Png("png_rgba16_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, true),
        Png("png_grey1", PNG_COLOR_TYPE_GRAY, 1), Png("png_grey2", PNG_COLOR_TYPE_GRAY, 2),
        Png("png_grey4", PNG_COLOR_TYPE_GRAY, 4), Png("png_grey8", PNG_COLOR_TYPE_GRAY, 8),
        Png("png_grey16", PNG_COLOR_TYPE_GRAY, 16),
        Png("png_grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8),
        Png("png_palette4", PNG_COLOR_TYPE_PALETTE, 4),
        Png("png_palette8_transparent", PNG_COLOR_TYPE_PALETTE, 8, false, true),
        Png("png_palette8_interlaced", PNG_COLOR_TYPE_PALETTE, 8, true),
        DecodeCase{"webp_lossless", Colours, EncodeWebp}, DecodeCase{"ppm", Colours, EncodePpm},
        DecodeCase{"bmp", Colours, [](const RgbImage& i) { return EncodeStb(i, "bmp"); }},
        DecodeCase{"tga", Colours, [](const RgbImage& i) { return EncodeStb(i, "tga"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The JPEG with its Huffman tables (DHT, marker 0xC4) moved before its frame
// header, where some encoders write them; libjpeg writes them after it.
Bytes HuffmanTablesFirst(const Bytes& jpeg) {
  Bytes tables;
  Bytes others;
  std::size_t at = 2;  // after the start of image
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const std::size_t length = 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    Bytes& to = jpeg[at + 1] == 0xC4 ? tables : others;
    to.insert(to.end(), jpeg.begin() + std::ptrdiff_t(at),
              jpeg.begin() + std::ptrdiff_t(at + length));
    at += length;
  }
  Bytes moved(jpeg.begin(), jpeg.begin() + 2);
  moved.insert(moved.end(), tables.begin(), tables.end());
  moved.insert(moved.end(), others.begin(), others.end());
  moved.insert(moved.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
  return moved;
}

// The frame header is found past the Huffman tables, whose marker sits in
// the frame headers' range: the size comes from the frame header, and the
// pixels are those of the same JPEG in libjpeg's order.
TEST(JpegHeader, HuffmanTablesBeforeTheFrameHeaderAreSkipped) {
  const Bytes jpeg = EncodeJpeg(PhotoLike(64, 48), 90);
  const Bytes moved = HuffmanTablesFirst(jpeg);
  ASSERT_EQ(moved.size(), jpeg.size());
  ASSERT_NE(moved, jpeg) << "no Huffman table was moved";
  const tevcli::Picture picture = tevcli::PictureFromMemory(moved.data(), moved.size(), "x.jpg");
  EXPECT_EQ(picture.header.width, 64);
  EXPECT_EQ(picture.header.height, 48);
  const tevcli::Picture original = tevcli::PictureFromMemory(jpeg.data(), jpeg.size(), "y.jpg");
  EXPECT_EQ(tevcli::PanelPicture(picture, 64, 48, {}).pixels,
            tevcli::PanelPicture(original, 64, 48, {}).pixels);
}

// The file is built when the test runs, not when the cases are registered.
struct HeaderCase {
  const char* name;
  std::function<Bytes()> file;
  bool whole;  // the decoder holds the whole picture while it works
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class WholePictureTest : public ::testing::TestWithParam<HeaderCase> {};

// What play budgets for making several frames at once rests on this.
TEST_P(WholePictureTest, HeaderSaysWhetherTheDecoderHoldsThePicture) {
  const Bytes file = GetParam().file();
  const tevcli::Picture picture = tevcli::PictureFromMemory(file.data(), file.size(), "x");
  EXPECT_EQ(picture.header.needsWholePicture, GetParam().whole);
  // Widened before multiplying, so the product is computed in 64 bits.
  const std::uint64_t pixels = std::uint64_t(picture.header.width) * picture.header.height;
  // Checked both ways: for 400 x 300 the line is 360000 bytes, which a decoder holding the picture
  // must reach and one that doesn't must stay below.
  EXPECT_EQ(tevcli::WorkingBytes(picture.header) >= pixels * 3, GetParam().whole);
}

// The cases come in pairs with the same picture and differ only in progressive or interlaced
// storage. Both of those spread each part of the picture over several passes through the file, so
// no row is final until late.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WholePictureTest,
    ::testing::Values(
        HeaderCase{"baseline_jpeg", [] { return EncodeJpeg(PhotoLike(400, 300), 90); }, false},
        HeaderCase{"progressive_jpeg", [] { return EncodeJpeg(PhotoLike(400, 300), 90, 0, true); },
                   true},
        HeaderCase{
            "png",
            [] {
              return EncodePng(PhotoLike(400, 300), {PNG_COLOR_TYPE_RGB, 8, false, false, {}});
            },
            false},
        HeaderCase{
            "interlaced_png",
            [] {
              return EncodePng(PhotoLike(400, 300), {PNG_COLOR_TYPE_RGB, 8, true, false, {}});
            },
            true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevpicturetest
