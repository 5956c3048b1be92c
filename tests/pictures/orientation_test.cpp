// A photo is shown the right way up whatever EXIF orientation it carries, and
// --rotate turns it after that.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "picture_files.h"
#include "pictures/panel_picture.h"

namespace tevpicturetest {
namespace {

constexpr int kWidth = 96;  // as stored
constexpr int kHeight = 64;
const Rgb kCorners[4] = {{230, 30, 30}, {30, 200, 30}, {30, 30, 230}, {230, 230, 40}};

// Four quadrants of four colours: each of the eight orientations arranges
// them differently.
RgbImage Quadrants() {
  RgbImage image(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      image.set(x, y, kCorners[(x >= kWidth / 2 ? 1 : 0) + (y >= kHeight / 2 ? 2 : 0)]);
    }
  }
  return image;
}

// The stored pixel that the seen pixel (u, v) shows, as EXIF defines its
// orientations; `w` and `h` are the stored size.
std::pair<int, int> Stored(int orientation, int u, int v, int w, int h) {
  switch (orientation) {
    case 2:
      return {w - 1 - u, v};
    case 3:
      return {w - 1 - u, h - 1 - v};
    case 4:
      return {u, h - 1 - v};
    case 5:
      return {v, u};
    case 6:
      return {v, h - 1 - u};
    case 7:
      return {w - 1 - v, h - 1 - u};
    case 8:
      return {w - 1 - v, u};
    default:
      return {u, v};
  }
}

// The seen pixel (u, v) after a further clockwise turn of `degrees`, in a
// picture seen as `w` x `h` before the turn.
std::pair<int, int> BeforeTurn(int degrees, int u, int v, int w, int h) {
  switch (degrees) {
    case 90:
      return {v, h - 1 - u};
    case 180:
      return {w - 1 - u, h - 1 - v};
    case 270:
      return {w - 1 - v, u};
    default:
      return {u, v};
  }
}

struct OrientationCase {
  int orientation;
  int rotate;
};

void PrintTo(const OrientationCase& c, std::ostream* os) {
  *os << "orientation " << c.orientation << ", rotate " << c.rotate;
}

class OrientationTest : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(OrientationTest, QuadrantsLandWhereTheyAreSeen) {
  const OrientationCase& c = GetParam();
  const Bytes file = EncodeJpeg(Quadrants(), 95, c.orientation);
  const tevcli::Picture picture = tevcli::PictureFromMemory(file.data(), file.size(), "photo.jpg");
  EXPECT_EQ(picture.header.orientation, c.orientation == 0 ? 1 : c.orientation);
  const bool swapped = c.orientation >= 5;
  const int seenW = swapped ? kHeight : kWidth;
  const int seenH = swapped ? kWidth : kHeight;
  const bool turned = c.rotate % 180 == 90;
  const int panelW = turned ? seenH : seenW;
  const int panelH = turned ? seenW : seenH;
  const RgbImage shown =
      tevcli::PanelPicture(picture, panelW, panelH, {tevcli::FitMode::Stretch, c.rotate, {}});
  ASSERT_EQ(shown.width, panelW);
  ASSERT_EQ(shown.height, panelH);
  // The middle of each quadrant of the panel.
  for (const auto& [px, py] :
       {std::pair{panelW / 4, panelH / 4}, std::pair{3 * panelW / 4, panelH / 4},
        std::pair{panelW / 4, 3 * panelH / 4}, std::pair{3 * panelW / 4, 3 * panelH / 4}}) {
    const auto [u, v] = BeforeTurn(c.rotate, px, py, seenW, seenH);
    const auto [x, y] = Stored(c.orientation, u, v, kWidth, kHeight);
    const Rgb want = kCorners[(x >= kWidth / 2 ? 1 : 0) + (y >= kHeight / 2 ? 2 : 0)];
    const Rgb got = shown.at(px, py);
    EXPECT_TRUE(std::abs(got.r - want.r) <= 12 && std::abs(got.g - want.g) <= 12 &&
                std::abs(got.b - want.b) <= 12)
        << "at (" << px << ", " << py << "): " << int(got.r) << " " << int(got.g) << " "
        << int(got.b) << ", want " << int(want.r) << " " << int(want.g) << " " << int(want.b);
  }
}

INSTANTIATE_TEST_SUITE_P(Exif, OrientationTest,
                         ::testing::Values(OrientationCase{0, 0}, OrientationCase{1, 0},
                                           OrientationCase{2, 0}, OrientationCase{3, 0},
                                           OrientationCase{4, 0}, OrientationCase{5, 0},
                                           OrientationCase{6, 0}, OrientationCase{7, 0},
                                           OrientationCase{8, 0}, OrientationCase{6, 90},
                                           OrientationCase{3, 270}, OrientationCase{7, 180},
                                           OrientationCase{2, 90}));

}  // namespace
}  // namespace tevpicturetest
