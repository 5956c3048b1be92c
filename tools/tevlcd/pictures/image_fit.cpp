/*
 * Works out which part of a picture is shown and at what size, then turns finished pixels upright
 * and pads them to the panel. PlanFit runs before decoding, on sizes in the stored orientation;
 * Turn::swapsAxes tells the caller whether to exchange the panel's sides for it. ApplyTurn and
 * then OnBackground run on the scaled result. No state is kept between calls.
 */
#include "pictures/image_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tevcli {
namespace {

// The lower bound keeps a very thin picture from vanishing: a side of 3 scaled by 0.1 rounds to 0
// and becomes 1. `limit` must be at least 1.
int RoundedScale(int length, double scale, int limit) {
  return std::clamp(static_cast<int>(std::lround(length * scale)), 1, limit);
}

// C++'s remainder keeps the sign, hence the added 360: -90 becomes 270, and 450 becomes 90.
int Degrees(int degrees) { return ((degrees % 360) + 360) % 360; }

// A picture whose pixel (x, y) is the source's pixel source(x, y).
template <typename Source>
RgbImage Remap(const RgbImage& image, int width, int height, Source source) {
  RgbImage out(width, height);
  std::uint8_t* to = out.pixels.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, to += 3) {
      const auto [sx, sy] = source(x, y);
      const std::uint8_t* from = image.pixels.data() + image.offset(sx, sy);
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
  return out;
}

RgbImage Turned(const RgbImage& image, int degrees) {
  const int w = image.width;
  const int h = image.height;
  using P = std::pair<int, int>;
  switch (Degrees(degrees)) {
    case 90:
      // The mapping runs from output back to source: the new top left (0, 0) takes (0, h - 1), the
      // old bottom left, which is a clockwise turn.
      return Remap(image, h, w, [h](int x, int y) { return P{y, h - 1 - x}; });
    case 180:
      return Remap(image, w, h, [w, h](int x, int y) { return P{w - 1 - x, h - 1 - y}; });
    case 270:
      return Remap(image, h, w, [w](int x, int y) { return P{w - 1 - y, x}; });
    default:
      return image;
  }
}

RgbImage Mirrored(const RgbImage& image) {
  const int w = image.width;
  return Remap(image, w, image.height, [w](int x, int y) {
    return std::pair<int, int>{w - 1 - x, y};
  });
}

}  // namespace

std::optional<FitMode> FitModeNamed(const std::string& name) {
  if (name == "contain") return FitMode::Contain;
  if (name == "cover") return FitMode::Cover;
  if (name == "stretch") return FitMode::Stretch;
  return std::nullopt;
}

bool IsRightAngle(int degrees) {
  return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

bool Turn::swapsAxes() const {
  // Two exchanges cancel out: orientation 6 with a further 90 degrees is a half turn, so width and
  // height stay as stored.
  return (orientation >= 5 && orientation <= 8) != (Degrees(degrees) % 180 == 90);
}

FitPlan PlanFit(int w, int h, int targetWidth, int targetHeight, FitMode mode) {
  FitPlan plan{{0, 0, w, h}, targetWidth, targetHeight};
  switch (mode) {
    case FitMode::Stretch:
      break;
    case FitMode::Cover:
      // Crop the source to the target's shape about its centre.
      if (double(w) * targetHeight > double(h) * targetWidth) {
        // 400 x 300 for a 100 x 100 target keeps a region 300 wide, starting at x = 50.
        plan.region.width = RoundedScale(h, double(targetWidth) / targetHeight, w);
      } else {
        plan.region.height = RoundedScale(w, double(targetHeight) / targetWidth, h);
      }
      plan.region.x = (w - plan.region.width) / 2;
      plan.region.y = (h - plan.region.height) / 2;
      break;
    case FitMode::Contain: {
      // The smaller ratio lets both sides fit: 400 x 300 into 200 x 200 scales by 0.5 to 200 x
      // 150.
      const double scale = std::min(double(targetWidth) / w, double(targetHeight) / h);
      plan.width = RoundedScale(w, scale, targetWidth);
      plan.height = RoundedScale(h, scale, targetHeight);
      break;
    }
  }
  return plan;
}

BoxPlace PlaceInBox(int width, int height, double boxWidth, double boxHeight, FitMode mode) {
  if (mode != FitMode::Contain) return BoxPlace{0, 0, boxWidth, boxHeight};
  const double scale = std::min(boxWidth / width, boxHeight / height);
  const double w = width * scale;
  const double h = height * scale;
  return BoxPlace{(boxWidth - w) / 2, (boxHeight - h) / 2, w, h};
}

RgbImage ApplyTurn(RgbImage image, Turn turn) {
  // EXIF's orientations as a mirror (2, 4, 5, 7) and a clockwise turn.
  static const int kTurnOf[9] = {0, 0, 0, 180, 180, 270, 90, 90, 270};
  const int orientation = turn.orientation >= 1 && turn.orientation <= 8 ? turn.orientation : 1;
  const bool mirror = orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
  if (mirror) image = Mirrored(image);
  // Mirroring comes first, so the picture's own turn and the requested one add up to a single
  // pass: orientation 6 with 270 degrees gives 360, thus none.
  const int degrees = Degrees(kTurnOf[orientation] + turn.degrees);
  if (degrees != 0) image = Turned(image, degrees);
  return image;
}

RgbImage OnBackground(RgbImage image, int width, int height, Rgb background) {
  if (image.width == width && image.height == height) return image;
  RgbImage out(width, height, background);
  // `image` must not exceed the canvas on either side, or the rows would land outside it. An odd
  // leftover puts the extra pixel at the right or bottom.
  const int left = (width - image.width) / 2;
  const int top = (height - image.height) / 2;
  for (int row = 0; row < image.height; ++row) {
    std::copy_n(image.pixels.data() + image.offset(0, row), std::size_t(image.width) * 3,
                out.pixels.data() + out.offset(left, top + row));
  }
  return out;
}

}  // namespace tevcli
