// Colours given on the command line: "#rrggbb" or one of a few names.
#pragma once

#include <optional>
#include <string>

#include "pictures/rgb_image.h"

namespace tevcli {

// nullopt for anything that is neither a known name (any case) nor "#"
// followed by exactly six hexadecimal digits.
std::optional<Rgb> ParseColour(const std::string& text);

// The names ParseColour knows, for help texts and error messages.
std::string ColourNames();

}  // namespace tevcli
