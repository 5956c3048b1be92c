// A theme's pictures: each decoded once, at the size it is drawn on the
// canvas, and all of them together kept within what a theme may hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dashboard/theme.h"
#include "dashboard/widgets/picture.h"
#include "floor/tool_error.h"
#include "tool_run.h"

namespace tevdashtest {
namespace {

// A binary PPM of `width` x `height`, a gradient.
void WritePpm(const std::string& path, int width, int height) {
  std::string pixels(std::size_t(width) * height * 3, char(90));
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = char(i / 3 % width);
    pixels[i + 1] = char(i / 3 / width);
  }
  std::ofstream(path, std::ios::binary) << "P6\n" << width << " " << height << "\n255\n" << pixels;
}

class ThemePictures : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ThemePictures, AreDecodedAtTheSizeTheyAreDrawn) {
  WritePpm(dir_ + "/p.ppm", 64, 48);
  const tevcli::Theme theme = tevcli::ParseTheme(
      "width = 32\nheight = 24\nbackground_picture = \"p.ppm\"\n"
      "[[widget]]\ntype = \"picture\"\nfile = \"p.ppm\"\nwidth = 16\nheight = 12\n"
      "[[widget]]\ntype = \"picture\"\nfile = \"p.ppm\"\n"
      "[[widget]]\ntype = \"picture\"\nfile = \"p.ppm\"\nwidth = 100\nheight = 20.5\n"
      "fit = \"stretch\"\n",
      "t.toml", dir_);
  const auto size = [](const tevcli::RgbImage& image) {
    return std::to_string(image.width) + " x " + std::to_string(image.height);
  };
  EXPECT_EQ(size(*theme.backgroundPicture.image), "32 x 24") << "the canvas";
  ASSERT_EQ(theme.widgets.size(), 3u);
  const auto widget = [&theme](std::size_t i) {
    return tevcli::PartOf<tevcli::PictureWidget>(theme.widgets[i]);
  };
  EXPECT_EQ(size(*widget(0).picture), "16 x 12");
  EXPECT_EQ(size(*widget(1).picture), "64 x 48") << "its own size, drawn at it";
  EXPECT_EQ(widget(1).width, 64);
  EXPECT_EQ(widget(1).height, 48);
  // Drawn wider than it is: decoded at its own width, which the renderer
  // scales up; and at the whole pixels that cover the height drawn.
  EXPECT_EQ(size(*widget(2).picture), "64 x 21");
}

// A 64 x 48 picture in a 32 x 32 box: contained (the picture widget's
// default), whole and centred; covering (the background's default), cropped
// to the box's shape; or stretched.
TEST_F(ThemePictures, AreFittedAsTheThemeSays) {
  WritePpm(dir_ + "/p.ppm", 64, 48);
  struct Case {
    std::string keys;
    const char* decoded;
    tevcli::BoxPlace place;
  };
  const Case cases[] = {
      {"", "32 x 24", {0, 4, 32, 24}},
      {"fit = \"contain\"\n", "32 x 24", {0, 4, 32, 24}},
      {"fit = \"cover\"\n", "32 x 32", {0, 0, 32, 32}},
      {"fit = \"stretch\"\n", "32 x 32", {0, 0, 32, 32}},
  };
  for (const Case& c : cases) {
    for (const bool background : {false, true}) {
      const std::string text =
          background
              ? "width = 32\nheight = 32\nbackground_picture = \"p.ppm\"\n" +
                    (c.keys.empty() ? "background_fit = \"contain\"\n" : "background_" + c.keys)
              : "[[widget]]\ntype = \"picture\"\nfile = \"p.ppm\"\nwidth = 32\n"
                "height = 32\n" +
                    c.keys;
      const tevcli::Theme theme = tevcli::ParseTheme(text, "t.toml", dir_);
      const tevcli::PlacedPicture placed =
          background ? theme.backgroundPicture
                     : tevcli::PlacedPicture{
                           tevcli::PartOf<tevcli::PictureWidget>(theme.widgets.at(0)).picture,
                           tevcli::PartOf<tevcli::PictureWidget>(theme.widgets.at(0)).place};
      const tevcli::RgbImage& image = *placed.image;
      EXPECT_EQ(std::to_string(image.width) + " x " + std::to_string(image.height), c.decoded)
          << text;
      const tevcli::BoxPlace& at = placed.place;
      EXPECT_EQ(std::vector<double>({at.x, at.y, at.width, at.height}),
                std::vector<double>({c.place.x, c.place.y, c.place.width, c.place.height}))
          << text;
      // The gradient's red is the picture's column: a covering picture
      // shows its middle 48 columns, the others all 64.
      const int firstColumn = image.pixels[0];
      EXPECT_NEAR(firstColumn, c.keys.find("cover") != std::string::npos ? 8 : 0, 1.5) << text;
    }
  }
  // Without background_fit, a background covers the canvas.
  const tevcli::Theme theme = tevcli::ParseTheme(
      "width = 32\nheight = 32\nbackground_picture = \"p.ppm\"\n", "t.toml", dir_);
  EXPECT_EQ(theme.backgroundPicture.place.width, 32);
  EXPECT_EQ(theme.backgroundPicture.place.y, 0);
  EXPECT_EQ(theme.backgroundPicture.image->height, 32);
}

TEST_F(ThemePictures, StayWithinWhatAThemeMayHold) {
  WritePpm(dir_ + "/big.ppm", 3000, 3000);
  std::string atOwnSize;
  std::string drawnSmall;
  for (int i = 0; i < 5; ++i) {
    atOwnSize += "[[widget]]\ntype = \"picture\"\nfile = \"big.ppm\"\n";
    drawnSmall += "[[widget]]\ntype = \"picture\"\nfile = \"big.ppm\"\nwidth = 300\nheight = 300\n";
  }
  EXPECT_EQ(tevcli::ParseTheme(drawnSmall, "t.toml", dir_).widgets.size(), 5u);
  std::string said = "no error";
  try {
    tevcli::ParseTheme(atOwnSize, "t.toml", dir_);
  } catch (const tevcli::ToolError& error) {
    said = error.what();
  }
  // 9 megapixels, kept twice (3 bytes a pixel in the theme, 4 in the
  // renderer's surface): four fit in 256 MB, the fifth does not.
  EXPECT_EQ(said, "t.toml:15:8: '" + dir_ +
                      "/big.ppm' drawn 3000 x 3000 brings the theme's pictures to 315 MB, more "
                      "than the 256 MB a theme's pictures may hold; give it a smaller width and "
                      "height");
}

}  // namespace
}  // namespace tevdashtest
