// How a picture is turned and fitted to the panel's width and height. The
// plan is made in the picture's stored orientation, so that the picture is
// scaled as it is decoded and only the small result is turned.
#pragma once

#include <optional>
#include <string>

#include "pictures/resampler.h"
#include "pictures/rgb_image.h"

namespace tevcli {

enum class FitMode {
  Contain,  // the whole picture, scaled to fit, centred on the background
  Cover,    // the panel filled, the picture scaled to cover it and cropped about its centre
  Stretch,  // the picture scaled to the panel's width and height, whatever its shape
};

// "contain", "cover" or "stretch", as written; nullopt for anything else.
std::optional<FitMode> FitModeNamed(const std::string& name);

// Whether `degrees` is one of the turns a picture or a frame takes: 0, 90,
// 180 or 270.
bool IsRightAngle(int degrees);

struct Framing {
  FitMode fit = FitMode::Contain;
  int rotate = 0;  // clockwise degrees after the picture's own orientation: 0, 90, 180 or 270
  Rgb background;  // around a contained picture, and under transparent parts
};

// The picture's own orientation (EXIF's 1 to 8), then a clockwise turn.
struct Turn {
  int orientation = 1;
  int degrees = 0;
  bool swapsAxes() const;
};

// The part of a `width` x `height` picture that is shown and the size it is
// scaled to, for a target of `targetWidth` x `targetHeight` in the same
// orientation.
struct FitPlan {
  Region region;
  int width = 0;
  int height = 0;
};
FitPlan PlanFit(int width, int height, int targetWidth, int targetHeight, FitMode mode);

// Where a `width` x `height` picture stands in a box of `boxWidth` x
// `boxHeight`, from the box's top left: contained, centred in it; covering
// or stretched, the whole box (a covering picture is cropped to the box's
// shape as it is decoded, see PlanFit).
struct BoxPlace {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};
BoxPlace PlaceInBox(int width, int height, double boxWidth, double boxHeight, FitMode mode);

// The stored picture turned to be seen.
RgbImage ApplyTurn(RgbImage image, Turn turn);

// `image` centred on a `width` x `height` picture of `background`; `image`
// itself when it has that size.
RgbImage OnBackground(RgbImage image, int width, int height, Rgb background);

}  // namespace tevcli
