// A picture widget's own part: a picture file scaled into its rectangle.
#pragma once

#include <memory>

#include "pictures/rgb_image.h"

namespace tevcli {

struct PictureWidget {
  // Decoded at the size it is drawn (at most its own).
  std::shared_ptr<const RgbImage> picture;
  double width = 0;
  double height = 0;
};

}  // namespace tevcli
