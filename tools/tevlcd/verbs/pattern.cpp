// tevlcd pattern: a test picture whose look tells byte order and orientation.
#include "panel/panel_frame.h"
#include "pictures/test_pattern.h"
#include "verbs/send_frame.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

int Run(const ToolOptions& tool, const NoOptions&) {
  // Drawn the way the panel is seen, so that its marker stands top left.
  return SendOneFrame(tool, [](const PanelCapability& target, int rotate) {
    const bool quarter = rotate % 180 == 90;
    const RgbImage seen = DrawTestPattern(quarter ? target.height : target.width,
                                          quarter ? target.width : target.height);
    return EncodeFrame(ApplyTurn(seen, Turn{1, rotate}), ProducedFormat(target));
  });
}

}  // namespace

extern const VerbRow kPatternVerb{
    "pattern",
    "Show colour bars, a grey ramp and a red corner marker (top left), to check byte order and "
    "orientation",
    Bind<NoOptions, AddNoOptions, Run>};

}  // namespace tevcli
