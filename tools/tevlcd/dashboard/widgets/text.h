// A text widget's own part: a line (or lines) of text with sensor values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dashboard/format_string.h"
#include "dashboard/widgets/thresholds.h"

namespace tevcli {

struct Theme;

enum class Align { Left, Centre, Right };

struct TextWidget {
  FormatString text;
  std::string font = "DejaVu Sans";
  double size = 24;  // pixels
  Align align = Align::Left;
  // The box the text is shrunk to fit, keeping its shape; 0 for no bound.
  double maxWidth = 0;
  double maxHeight = 0;
  // What is drawn in place of the whole text while a value it shows is
  // missing; when not given, each missing value is drawn as kNoValue.
  std::optional<std::string> missing;
  // The colour that follows a value: `sensor`'s, by default the first
  // value the text shows.
  Thresholds thresholds;
  std::string sensor;
};

// The families named by text widgets that fontconfig has no font of, each
// once, with the family the text is drawn in instead:
// "the font 'Foo' is not installed; its texts are drawn in DejaVu Sans".
std::vector<std::string> FontWarnings(const Theme& theme);

}  // namespace tevcli
