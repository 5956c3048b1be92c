// --fit, --rotate and --background, which show and play share; --rotate
// also goes with the dashboard.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "pictures/image_fit.h"

namespace tevcli {

struct FramingOptions {
  std::string fit = "contain";
  std::string rotate;  // empty: the panel's own (see panel/panel_settings.h)
  std::string background = "black";
};

void AddFramingOptions(CLI::App& verb, FramingOptions& options);

// --rotate alone, taken into `rotate`: `what` is what it turns, `otherwise`
// what turns it before the panel's settings do, without it ("" or "the
// theme's rotate, else ").
void AddRotateOption(CLI::App& verb, std::string& rotate, const std::string& what,
                     const std::string& otherwise);

// The turn --rotate gives; nullopt when it is not given. Throws UsageError
// for a value that is not 0, 90, 180 or 270.
std::optional<int> RotationGiven(const std::string& rotate);

// Throws UsageError for a --fit or --rotate that is not one of their values.
void CheckFraming(const FramingOptions& options);

// The framing, once checked, turned as --rotate says or not at all (the
// verb then turns it as the panel's settings say). Throws ToolError for an
// unknown background colour.
Framing FramingOf(const FramingOptions& options);

}  // namespace tevcli
