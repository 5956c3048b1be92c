// tevlcd fill: the whole panel in one colour.
#include <string>

#include "panel/panel_frame.h"
#include "pictures/colour.h"
#include "verbs/option_values.h"
#include "verbs/send_frame.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

struct FillOptions {
  std::string colour;
};

void AddOptions(CLI::App& verb, FillOptions& options) {
  verb.add_option("COLOR", options.colour, "#rrggbb or one of: " + ColourNames())->required();
}

int Run(const ToolOptions& tool, const FillOptions& options) {
  const Rgb colour = ColourArgument(options.colour);
  // One colour looks the same any way up: the panels' turns are not read.
  return SendOneFrame(
      tool,
      [colour](const PanelCapability& target, int) {
        return EncodeFrame(RgbImage(target.width, target.height, colour), ProducedFormat(target));
      },
      0);
}

}  // namespace

extern const VerbRow kFillVerb{"fill", "Fill the panel with one colour",
                               Bind<FillOptions, AddOptions, Run>};

}  // namespace tevcli
