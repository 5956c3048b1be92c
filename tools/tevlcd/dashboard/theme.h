// A dashboard theme: a TOML file that places widgets on a canvas.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dashboard/theme_keys.h"
#include "dashboard/widgets/widget_kind.h"
#include "pictures/rgb_image.h"
#include "sensors/user_sources.h"

namespace tevcli {

struct Theme {
  std::string file;    // what messages call it
  double width = 320;  // the canvas the widgets are placed on, scaled to the panel
  double height = 240;
  double interval = 1.0;  // seconds between frames
  Rgb background{0, 0, 0};
  PlacedPicture backgroundPicture;  // on the canvas; no image when there is none
  // The canvas turned clockwise on the panel; without it, as the panel's
  // settings say. A quarter turn draws the canvas on the panel's height.
  std::optional<int> rotate;
  std::optional<double> brightness;  // percent; --brightness wins over it
  std::vector<Widget> widgets;
  std::vector<UserSource> sources;        // the theme's own commands and files
  std::vector<std::string> pictureFiles;  // the pictures it was read with, as their paths

  // Every sensor a widget shows.
  std::set<std::string> sensors() const;
  // True when one of its sources runs a command.
  bool runsCommands() const;
};

// Throws ToolError "FILE:LINE:COLUMN: what is wrong" for a mistake;
// pictures are found relative to `baseDir`.
Theme ParseTheme(const std::string& text, const std::string& file, const std::string& baseDir);
Theme LoadTheme(const std::string& path);

}  // namespace tevcli
