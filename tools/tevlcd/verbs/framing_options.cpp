#include "verbs/framing_options.h"

#include <optional>

#include "verbs/option_values.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

std::optional<FitMode> FitModeOf(const std::string& text) {
  const std::string fit = CLI::detail::to_lower(text);
  if (fit == "contain") return FitMode::Contain;
  if (fit == "cover") return FitMode::Cover;
  if (fit == "stretch") return FitMode::Stretch;
  return std::nullopt;
}

std::optional<int> RotationOf(const std::string& text) {
  const std::optional<int> rotate = WholeNumber(text);
  if (!rotate || (*rotate != 0 && *rotate != 90 && *rotate != 180 && *rotate != 270)) {
    return std::nullopt;
  }
  return rotate;
}

}  // namespace

void AddFramingOptions(CLI::App& verb, FramingOptions& options) {
  verb.add_option("--fit", options.fit,
                  "contain: all of the picture on the background; cover: the panel filled, "
                  "the picture cropped; stretch: scaled to the panel's shape")
      ->type_name("contain|cover|stretch")
      ->default_str("contain");
  verb.add_option("--rotate", options.rotate, "Turn the picture clockwise by this many degrees")
      ->type_name("0|90|180|270")
      ->default_str("0");
  verb.add_option("--background", options.background,
                  "Colour around a contained picture and under transparent parts")
      ->capture_default_str()
      ->type_name("COLOR");
}

void CheckFraming(const FramingOptions& options) {
  if (!FitModeOf(options.fit)) {
    throw UsageError("--fit takes contain, cover or stretch, not " + Given(options.fit));
  }
  if (!RotationOf(options.rotate)) {
    throw UsageError("--rotate takes 0, 90, 180 or 270, not " + Given(options.rotate));
  }
}

Framing FramingOf(const FramingOptions& options) {
  CheckFraming(options);
  return Framing{*FitModeOf(options.fit), *RotationOf(options.rotate),
                 ColourArgument(options.background)};
}

}  // namespace tevcli
