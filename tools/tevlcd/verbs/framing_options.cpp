/*
 * Declares the framing options as plain text and turns that text into a Framing later, so parsing
 * itself refuses no value. CheckFraming tests the fit and the turn; FramingOf runs it again before
 * converting, so it does not depend on an earlier check. The background colour is looked at only
 * in FramingOf, after the other two.
 */
#include "verbs/framing_options.h"

#include <optional>

#include "verbs/option_values.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

// Lower-cased before the lookup, so "Cover" is looked up as "cover".
std::optional<FitMode> FitModeOf(const std::string& text) {
  return FitModeNamed(CLI::detail::to_lower(text));
}

}  // namespace

void AddFramingOptions(CLI::App& verb, FramingOptions& options) {
  verb.add_option("--fit", options.fit,
                  "contain: all of the picture on the background; cover: the panel filled, "
                  "the picture cropped; stretch: scaled to the panel's shape")
      ->type_name("contain|cover|stretch")
      ->default_str("contain");
  AddRotateOption(verb, options.rotate, "the picture", "");
  verb.add_option("--background", options.background,
                  "Colour around a contained picture and under transparent parts")
      ->capture_default_str()
      ->type_name("COLOR");
}

void AddRotateOption(CLI::App& verb, std::string& rotate, const std::string& what,
                     const std::string& otherwise) {
  verb.add_option("--rotate", rotate,
                  "Turn " + what + " clockwise by this many degrees (default: " + otherwise +
                      "as panels.toml says for the panel, else 0)")
      ->type_name("0|90|180|270");
}

std::optional<int> RotationGiven(const std::string& rotate) {
  // An explicit "0" comes back as 0, not as nullopt, so a caller can tell it from an option left
  // out.
  if (rotate.empty()) return std::nullopt;
  const std::optional<int> degrees = WholeNumber(rotate);
  if (!degrees || !IsRightAngle(*degrees)) {
    throw UsageError("--rotate takes 0, 90, 180 or 270, not " + Given(rotate));
  }
  return degrees;
}

void CheckFraming(const FramingOptions& options) {
  if (!FitModeOf(options.fit)) {
    throw UsageError("--fit takes contain, cover or stretch, not " + Given(options.fit));
  }
  RotationGiven(options.rotate);
}

Framing FramingOf(const FramingOptions& options) {
  CheckFraming(options);
  // CheckFraming has thrown for an unknown fit, so the optional holds a value here.
  return Framing{*FitModeOf(options.fit), RotationGiven(options.rotate).value_or(0),
                 ColourArgument(options.background)};
}

}  // namespace tevcli
