// tevlcd pattern: a test picture whose look tells byte order and orientation.
#include "panel/panel_frame.h"
#include "pictures/test_pattern.h"
#include "verbs/send_frame.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

int Run(const ToolOptions& tool, const NoOptions&) {
  return SendOneFrame(tool, [](const PanelCapability& target) {
    return EncodeFrame(DrawTestPattern(target.width, target.height), ProducedFormat(target));
  });
}

}  // namespace

extern const VerbRow kPatternVerb{
    "pattern",
    "Show colour bars, a grey ramp and a red corner marker (top left), to check byte order and "
    "orientation",
    Bind<NoOptions, AddNoOptions, Run>};

}  // namespace tevcli
