// A dashboard theme: a TOML file that places widgets on a canvas.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dashboard/format_string.h"
#include "pictures/rgb_image.h"

namespace tevcli {

enum class Align { Left, Centre, Right };

struct Widget {
  enum class Kind { Text, Bar, Ring, Graph, Picture, Clock } kind = Kind::Text;
  // Text: the anchor (x by `align`, y the middle of the line); ring and
  // clock: the centre; the others: the top-left corner.
  double x = 0;
  double y = 0;
  double width = 0;      // bar, graph, picture
  double height = 0;     // bar, graph, picture
  double radius = 0;     // ring, clock
  double thickness = 0;  // ring
  Rgb color{255, 255, 255};
  std::optional<Rgb> background;  // bar, ring, graph, clock: what is under the value
  // text
  FormatString text;
  std::string font = "DejaVu Sans";
  double size = 24;  // pixels
  Align align = Align::Left;
  // bar, ring, graph
  std::string sensor;
  double min = 0;
  double max = 100;
  double seconds = 60;  // graph: the span of history shown
  // picture
  std::shared_ptr<const RgbImage> picture;
  bool secondHand = true;  // clock
};

struct Theme {
  std::string file;    // what messages call it
  double width = 320;  // the canvas the widgets are placed on, scaled to the panel
  double height = 240;
  double interval = 1.0;  // seconds between frames
  Rgb background{0, 0, 0};
  std::shared_ptr<const RgbImage> backgroundPicture;
  std::vector<Widget> widgets;

  // Every sensor a widget shows.
  std::set<std::string> sensors() const;
};

// Throws ToolError "FILE:LINE:COLUMN: what is wrong" for a mistake;
// pictures are found relative to `baseDir`.
Theme ParseTheme(const std::string& text, const std::string& file, const std::string& baseDir);
Theme LoadTheme(const std::string& path);

}  // namespace tevcli
