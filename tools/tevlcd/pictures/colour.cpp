/*
 * Turns colour text into RGB by one of two routes: seven characters beginning with '#' are read as
 * three hexadecimal pairs, and everything else is looked up in a fixed table of names. The list of
 * names for messages is built from that same table, so a new entry reaches both the lookup and the
 * list.
 */
#include "pictures/colour.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tevcli {
namespace {

// Names must be in lower case here: ParseColour lowers the user's text but not the table's.
const std::pair<const char*, Rgb> kNamedColours[] = {
    {"black", {0, 0, 0}},      {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
    {"green", {0, 255, 0}},    {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
    {"cyan", {0, 255, 255}},   {"magenta", {255, 0, 255}}, {"grey", {128, 128, 128}},
    {"gray", {128, 128, 128}}, {"orange", {255, 165, 0}},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<Rgb> ParseColour(const std::string& text) {
  if (text.size() == 7 && text[0] == '#') {
    std::uint8_t channel[3];
    for (int i = 0; i < 3; ++i) {
      const int high = HexDigit(text[1 + 2 * i]);
      const int low = HexDigit(text[2 + 2 * i]);
      if (high < 0 || low < 0) return std::nullopt;
      // "#ff8000" gives 15 * 16 + 15 = 255, then 8 * 16 + 0 = 128, then 0.
      channel[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Rgb{channel[0], channel[1], channel[2]};
  }
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [name, colour] : kNamedColours) {
    if (lower == name) return colour;
  }
  return std::nullopt;
}

std::string ColourNames() {
  std::string names;
  for (const auto& entry : kNamedColours) {
    if (!names.empty()) names += ", ";
    names += entry.first;
  }
  return names;
}

}  // namespace tevcli
