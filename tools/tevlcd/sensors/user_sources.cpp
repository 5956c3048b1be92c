/*
 * Parses the path that picks a value out of JSON, and tracks whether a user's source is still
 * delivering. The parser walks the text once from left to right, and every mistake ends it with an
 * empty list and a message giving the position. The kept reading changes only on success; failures
 * just count up until it is marked stale.
 */
#include "sensors/user_sources.h"

#include <charconv>

namespace tevcli {

std::vector<JsonStep> ParseJsonPath(const std::string& path, std::string& error) {
  std::vector<JsonStep> steps;
  std::size_t i = 0;
  const auto fail = [&](const std::string& what) {
    error = what + " at character " + std::to_string(i + 1) + " of '" + path + "'";
    return std::vector<JsonStep>{};
  };
  if (path.empty()) return fail("an empty path");
  while (i < path.size()) {
    if (path[i] == '[') {
      const std::size_t close = path.find(']', i);
      if (close == std::string::npos) return fail("a '[' without its ']'");
      JsonStep step;
      const char* first = path.data() + i + 1;
      const char* last = path.data() + close;
      const auto [end, ec] = std::from_chars(first, last, step.element);
      // The whole text between the brackets must be digits: "[]", "[-1]" and "[1x]" are refused,
      // as is a number too large for the index.
      if (ec != std::errc() || end != last || first == last) {
        return fail("an element's index must be a whole number");
      }
      steps.push_back(step);
      i = close + 1;
      if (i < path.size() && path[i] == '.') {
        ++i;
        if (i == path.size()) return fail("a name must follow a '.'");
      }
      continue;
    }
    const std::size_t end = path.find_first_of(".[", i);
    const std::size_t stop = end == std::string::npos ? path.size() : end;
    if (stop == i) return fail("a member's name is empty");
    steps.push_back(JsonStep{path.substr(i, stop - i), 0});
    i = stop;
    if (i < path.size() && path[i] == '.') {
      ++i;
      if (i == path.size()) return fail("a name must follow a '.'");
    }
  }
  return steps;
}

void KeptReading::good(std::optional<double> number, std::string text) {
  reading_.number = number;
  reading_.text = std::move(text);
  reading_.stale = false;
  failures_ = 0;
}

void KeptReading::failed() {
  // The count stops at the limit, so it cannot overflow during a long outage. With a limit of 3,
  // the third failure in a row marks the value stale.
  if (failures_ < staleAfter_) ++failures_;
  // A value never read stays missing; one read before shows it is old.
  if (failures_ >= staleAfter_ && !reading_.missing()) reading_.stale = true;
}

}  // namespace tevcli
