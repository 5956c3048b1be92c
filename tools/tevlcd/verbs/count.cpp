// tevlcd count: the number of attached panels.
#include <algorithm>
#include <iostream>

#include "floor/json_text.h"
#include "panel/panel_target.h"
#include "verbs/panel_run.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

int Run(const ToolOptions& tool, const NoOptions&) {
  return RunOnPanels(tool, [&tool](PanelRun& run) {
    const std::int32_t count = run.library.CheckNumberOfSupportedDevices();
    // Both forms print the count as the library gave it, even a negative one; only the hint below
    // gets it clamped.
    if (tool.json) {
      std::cout << JsonText(Json{{"panels", count}}) << "\n";
    } else {
      std::cout << count << "\n";
    }
    // A negative count becomes 0 before the cast, since -1 as std::size_t would be a huge number
    // of panels.
    HintIfLocked(!tool.simulated(), std::size_t(std::max(count, 0)), std::cerr);
    return 0;
  });
}

}  // namespace

extern const VerbRow kCountVerb{"count", "Print the number of attached panels",
                                Bind<NoOptions, AddNoOptions, Run>};

}  // namespace tevcli
