// The look of scaling: averaged in linear light, no aliasing, flat areas
// kept exact, and a JPEG decoded scaled looks like the same picture decoded
// in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "picture_files.h"
#include "pictures/panel_picture.h"
#include "pictures/resampler.h"

namespace tevpicturetest {
namespace {

RgbImage Shown(const Bytes& file, int width, int height,
               tevcli::FitMode fit = tevcli::FitMode::Stretch) {
  const tevcli::Picture picture = tevcli::PictureFromMemory(file.data(), file.size(), "test");
  return tevcli::PanelPicture(picture, width, height, {fit, 0, {}});
}

struct Spread {
  int lowest = 255;
  int highest = 0;
};

Spread SpreadOf(const RgbImage& image, int x0, int y0, int x1, int y1) {
  Spread s;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgb c = image.at(x, y);
      for (const int v : {c.r, c.g, c.b}) {
        s.lowest = std::min(s.lowest, v);
        s.highest = std::max(s.highest, v);
      }
    }
  }
  return s;
}

// Half the light of white, as sRGB shows it: what black and white average to.
constexpr int kHalfLight = 188;

struct ScaleCase {
  int width;
  int height;
  // How far from flat grey: a filter with a sharp cutoff lets through a
  // little of a frequency just above the new limit, which scaling by 1.25
  // puts the checkerboard at.
  int tolerance = 2;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class CheckerboardTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CheckerboardTest, OnePixelCheckerboardAveragesToFlatGreyInLinearLight) {
  RgbImage board(400, 300);
  for (int y = 0; y < board.height; ++y) {
    for (int x = 0; x < board.width; ++x) {
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      board.set(x, y, {v, v, v});
    }
  }
  const RgbImage shown = Shown(EncodePpm(board), GetParam().width, GetParam().height);
  // Away from the edges, where the filter sees past the picture.
  const Spread s = SpreadOf(shown, 3, 3, shown.width - 3, shown.height - 3);
  EXPECT_GE(s.lowest, kHalfLight - GetParam().tolerance);
  EXPECT_LE(s.highest, kHalfLight + GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(Scales, CheckerboardTest,
                         ::testing::Values(ScaleCase{200, 150}, ScaleCase{100, 75},
                                           ScaleCase{130, 97}, ScaleCase{320, 240, 5}));

// Scaled down so far that its filter spans a thousand rows, as a photo is for
// a small picture widget, the picture is still averaged over every pixel.
TEST(ResamplerTest, FarScaledDownStillAveragesInLinearLight) {
  RgbImage board(2000, 1600);
  for (int y = 0; y < board.height; ++y) {
    for (int x = 0; x < board.width; ++x) {
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      board.set(x, y, {v, v, v});
    }
  }
  tevcli::Resampler resampler({0, 0, board.width, board.height}, 5, 4);
  for (int y = 0; y < board.height; ++y) resampler.push(&board.pixels[board.offset(0, y)]);
  const RgbImage shown = resampler.finish();
  const Spread s = SpreadOf(shown, 0, 0, shown.width, shown.height);
  EXPECT_GE(s.lowest, kHalfLight - 1);
  EXPECT_LE(s.highest, kHalfLight + 1);
}

TEST(ResamplerTest, ZonePlateShowsNoAliasing) {
  // cos(k r^2) rises in frequency from the centre outward, reaching half a
  // cycle a pixel (the most a picture holds) at the edge.
  constexpr int kSize = 1024;
  constexpr int kOut = 256;
  RgbImage plate(kSize, kSize);
  const double k = 3.14159265358979 / kSize;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double dx = x - kSize / 2 + 0.5, dy = y - kSize / 2 + 0.5;
      const double linear = 0.5 + 0.5 * std::cos(k * (dx * dx + dy * dy));
      const double srgb =
          linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
      const auto v = std::uint8_t(std::lround(srgb * 255));
      plate.set(x, y, {v, v, v});
    }
  }
  const RgbImage shown = Shown(EncodePpm(plate), kOut, kOut);
  // Scaled by 4, the result holds an eighth of a cycle a source pixel. Where
  // the plate is finer than 0.2 (past 0.4 of its half-width), a filter that
  // lets it through shows rings that are not there; a correct one shows the
  // plate's average, flat. The corners' band is checked: rings at the
  // picture's edge come from the edge.
  Spread s;
  for (int y = 8; y < kOut - 8; ++y) {
    for (int x = 8; x < kOut - 8; ++x) {
      const double r = std::hypot(x - kOut / 2 + 0.5, y - kOut / 2 + 0.5) * (kSize / kOut);
      if (r < 0.42 * kSize) continue;
      const int v = shown.at(x, y).g;
      s.lowest = std::min(s.lowest, v);
      s.highest = std::max(s.highest, v);
    }
  }
  EXPECT_GE(s.lowest, kHalfLight - 6);
  EXPECT_LE(s.highest, kHalfLight + 6);
  // And where the plate is coarse the rings are kept, at full contrast.
  const Spread centre = SpreadOf(shown, kOut / 2 - 10, kOut / 2 - 10, kOut / 2 + 10, kOut / 2 + 10);
  EXPECT_LE(centre.lowest, 40);
  EXPECT_GE(centre.highest, 240);
}

class FlatTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(FlatTest, FlatColourStaysExact) {
  const Rgb colour{17, 128, 243};
  const RgbImage flat(123, 77, colour);
  for (const tevcli::FitMode fit :
       {tevcli::FitMode::Contain, tevcli::FitMode::Cover, tevcli::FitMode::Stretch}) {
    const RgbImage shown = Shown(EncodePpm(flat), GetParam().width, GetParam().height, fit);
    const int x0 = fit == tevcli::FitMode::Contain ? shown.width / 2 : 0;
    for (int x = x0; x < (fit == tevcli::FitMode::Contain ? x0 + 1 : shown.width); ++x) {
      for (int y = shown.height / 2; y < shown.height / 2 + 1; ++y) {
        const Rgb got = shown.at(x, y);
        ASSERT_TRUE(got.r == colour.r && got.g == colour.g && got.b == colour.b)
            << "(" << x << ", " << y << ") is " << int(got.r) << " " << int(got.g) << " "
            << int(got.b);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, FlatTest,
                         ::testing::Values(ScaleCase{320, 240}, ScaleCase{31, 17},
                                           ScaleCase{1000, 9}, ScaleCase{123, 77}));

// Every grey level, flat, stays exactly that level scaled down and up: each
// output pixel's weights sum to one exactly, whatever rounding them to fixed
// point lost. What rounding loses adds up over the thousands of weights of a
// picture scaled down a thousand times, as a photo is for a small widget.
TEST(ResamplerTest, EveryGreyLevelStaysFlatAtEveryScale) {
  struct Scale {
    int fromWidth, fromHeight, toWidth, toHeight;
  };
  const Scale scales[] = {{37, 23, 10, 7}, {37, 23, 36, 22}, {37, 23, 97, 61},
                          {3000, 2, 1, 1}, {3000, 2, 2, 1},  {3000, 2, 3, 2},
                          {3000, 2, 5, 1}, {2, 3000, 1, 4},  {2, 3000, 2, 5}};
  for (const Scale& scale : scales) {
    for (int level = 0; level < 256; ++level) {
      const auto v = std::uint8_t(level);
      const RgbImage flat(scale.fromWidth, scale.fromHeight, {v, v, v});
      tevcli::Resampler resampler({0, 0, flat.width, flat.height}, scale.toWidth, scale.toHeight);
      for (int y = 0; y < flat.height; ++y) resampler.push(&flat.pixels[flat.offset(0, y)]);
      const RgbImage shown = resampler.finish();
      const Spread s = SpreadOf(shown, 0, 0, shown.width, shown.height);
      ASSERT_TRUE(s.lowest == level && s.highest == level)
          << "grey " << level << " scaled from " << scale.fromWidth << " x " << scale.fromHeight
          << " to " << scale.toWidth << " x " << scale.toHeight << " spans " << s.lowest << " to "
          << s.highest;
    }
  }
}

struct JpegCase {
  const char* name;
  int width;
  int height;
  tevcli::FitMode fit;
  int rotate;
};

void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.name; }

class ScaledJpegTest : public ::testing::TestWithParam<JpegCase> {};

// The JPEG decoded scaled in the DCT against the very pixels its full decode
// gives, put through the same fitting: the scaled decode must neither move
// nor blur the picture.
TEST_P(ScaledJpegTest, LooksLikeTheFullDecode) {
  const JpegCase& c = GetParam();
  const Bytes jpeg = EncodeJpeg(PhotoLike(1920, 1080), 90);
  const RgbImage full = Shown(jpeg, 1920, 1080);  // at its own size: decoded in full, unscaled
  const tevcli::Framing framing{c.fit, c.rotate, {}};
  const Bytes fullPpm = EncodePpm(full);
  const tevcli::Picture fromJpeg = tevcli::PictureFromMemory(jpeg.data(), jpeg.size(), "photo.jpg");
  const tevcli::Picture fromFull =
      tevcli::PictureFromMemory(fullPpm.data(), fullPpm.size(), "photo.ppm");
  const RgbImage scaled = tevcli::PanelPicture(fromJpeg, c.width, c.height, framing);
  const RgbImage reference = tevcli::PanelPicture(fromFull, c.width, c.height, framing);
  EXPECT_GE(Psnr(scaled, reference), 36.0);
}

INSTANTIATE_TEST_SUITE_P(
    Fits, ScaledJpegTest,
    ::testing::Values(JpegCase{"contain_320x240", 320, 240, tevcli::FitMode::Contain, 0},
                      JpegCase{"cover_320x240", 320, 240, tevcli::FitMode::Cover, 0},
                      JpegCase{"cover_rotated_480x480", 480, 480, tevcli::FitMode::Cover, 90},
                      JpegCase{"stretch_240x320_rotated", 240, 320, tevcli::FitMode::Stretch, 270},
                      JpegCase{"contain_100x60", 100, 60, tevcli::FitMode::Contain, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevpicturetest
