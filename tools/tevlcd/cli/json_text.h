// The tool's JSON: built as nlohmann::ordered_json, so that keys keep the
// order they were added in, and written out by the one writer here.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tevcli {

using Json = nlohmann::ordered_json;

// `value` as JSON text on one line, a comma and a space between items and a
// space after each colon: {"bytes": 230400, "panels": [0, 1]}. Bytes of a
// string that are not valid UTF-8 become U+FFFD, so that the text is always
// valid JSON.
std::string JsonText(const Json& value);

// An array with each element on a line of its own, as JsonText writes it,
// indented by two spaces: "[\n  {...},\n  {...}\n]"; "[]" when it is empty.
std::string JsonLines(const Json& array);

}  // namespace tevcli
