// A failure that ends the run with exit status 1 and its message on standard
// error: a missing file, an unknown colour, no panel at the chosen index ...
#pragma once

#include <stdexcept>
#include <string>

namespace tevcli {

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tevcli
