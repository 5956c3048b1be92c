// The few pieces of JSON the tool prints: strings escaped as JSON requires.
#pragma once

#include <string>
#include <vector>

namespace tevcli {

// `text` as a JSON string, quotes included. Bytes that are not valid UTF-8
// become U+FFFD, so that the result is always valid JSON.
std::string JsonString(const std::string& text);

// `[0, 1, 2]`
std::string JsonIntegers(const std::vector<int>& values);

}  // namespace tevcli
