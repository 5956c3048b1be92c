// --fit, --rotate and --background, which show and play share.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "pictures/image_fit.h"

namespace tevcli {

struct FramingOptions {
  std::string fit = "contain";
  std::string rotate = "0";
  std::string background = "black";
};

void AddFramingOptions(CLI::App& verb, FramingOptions& options);

// Throws UsageError for a --fit or --rotate that is not one of their values.
void CheckFraming(const FramingOptions& options);

// The framing, once checked. Throws ToolError for an unknown background
// colour.
Framing FramingOf(const FramingOptions& options);

}  // namespace tevcli
