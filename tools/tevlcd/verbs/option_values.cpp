/*
 * Turns option text into values: WholeNumber answers bad text with nullopt, while WholeNumberIn
 * and ColourArgument throw a message that quotes it.
 */
#include "verbs/option_values.h"

#include "floor/tool_error.h"
#include "pictures/colour.h"
#include "verbs/verb.h"

namespace tevcli {

std::string Given(const std::string& text) {
  return text.size() <= 40 ? "'" + text + "'" : "'" + text.substr(0, 40) + "...'";
}

std::optional<int> WholeNumber(const std::string& text) {
  // Leading zeros count towards the length: "0000000001" is refused although its value is 1.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text) {
    // Refuses signs and spaces, which std::stoi would accept, so a result is never negative.
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoi(text);
}

int WholeNumberIn(const std::string& text, int low, int high, const std::string& message) {
  const std::optional<int> value = WholeNumber(text);
  if (!value || *value < low || *value > high) {
    throw UsageError(message + ", not " + Given(text));
  }
  return *value;
}

Rgb ColourArgument(const std::string& text) {
  const auto colour = ParseColour(text);
  if (!colour) {
    throw ToolError("unknown colour '" + text + "': give #rrggbb or one of " + ColourNames());
  }
  return *colour;
}

}  // namespace tevcli
