// A picture widget's own part: a picture file fitted into its rectangle.
#pragma once

#include <memory>

#include "pictures/image_fit.h"
#include "pictures/rgb_image.h"

namespace tevcli {

struct PictureWidget {
  // Decoded at the size it is drawn (at most its own).
  std::shared_ptr<const RgbImage> picture;
  double width = 0;  // the rectangle
  double height = 0;
  BoxPlace place;  // where the picture stands in it
};

}  // namespace tevcli
