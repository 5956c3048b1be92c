// A dashboard theme: a TOML file that places widgets on a canvas.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dashboard/widgets/widget_kind.h"
#include "pictures/rgb_image.h"

namespace tevcli {

struct Theme {
  std::string file;    // what messages call it
  double width = 320;  // the canvas the widgets are placed on, scaled to the panel
  double height = 240;
  double interval = 1.0;  // seconds between frames
  Rgb background{0, 0, 0};
  std::shared_ptr<const RgbImage> backgroundPicture;
  std::vector<Widget> widgets;
  std::vector<std::string> pictureFiles;  // the pictures it was read with, as their paths

  // Every sensor a widget shows.
  std::set<std::string> sensors() const;
};

// Throws ToolError "FILE:LINE:COLUMN: what is wrong" for a mistake;
// pictures are found relative to `baseDir`.
Theme ParseTheme(const std::string& text, const std::string& file, const std::string& baseDir);
Theme LoadTheme(const std::string& path);

}  // namespace tevcli
