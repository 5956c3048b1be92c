// tevlcd caps: the capability document of the panels, as the library writes it.
#include <iostream>

#include "panel/capability.h"
#include "panel/panel_target.h"
#include "verbs/panel_run.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

int Run(const ToolOptions& tool, const NoOptions&) {
  return RunOnPanels(tool, [&tool](PanelRun& run) {
    std::cout << PrintCapabilities(run.library, &run.capabilities);
    HintIfLocked(!tool.simulated(), run.capabilities.size(), std::cerr);
    return 0;
  });
}

}  // namespace

extern const VerbRow kCapsVerb{"caps", "Print the capability document of the panels",
                               Bind<NoOptions, AddNoOptions, Run>};

}  // namespace tevcli
