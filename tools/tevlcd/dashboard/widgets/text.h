// A text widget's own part: a line (or lines) of text with sensor values.
#pragma once

#include <string>

#include "dashboard/format_string.h"

namespace tevcli {

enum class Align { Left, Centre, Right };

struct TextWidget {
  FormatString text;
  std::string font = "DejaVu Sans";
  double size = 24;  // pixels
  Align align = Align::Left;
};

}  // namespace tevcli
