// Values of options as the verbs check them. CLI11 takes them as text and
// they are checked here, after parsing, so that each wrong value gets a
// message in plain words instead of a validator's.
#pragma once

#include <optional>
#include <string>

#include "pictures/rgb_image.h"

namespace tevcli {

// `text` quoted for a message; a long value is cut, so that the message
// stays a line.
std::string Given(const std::string& text);

// A whole number of at most nine digits, so that it fits in an int.
std::optional<int> WholeNumber(const std::string& text);

// The whole number `text` gives, from `low` to `high`. Throws UsageError
// "`message`, not '<text>'" for anything else.
int WholeNumberIn(const std::string& text, int low, int high, const std::string& message);

// The colour a --background or fill argument names. Throws ToolError for an
// unknown colour.
Rgb ColourArgument(const std::string& text);

}  // namespace tevcli
