/*
 * Does its work inside the callback given to RunOnPanels: the capabilities are read first, the
 * target is chosen from them, and the frame made for that target is dimmed, sent and reported.
 */
#include "verbs/send_frame.h"

#include <iostream>

#include "floor/json_text.h"
#include "floor/panel_name.h"
#include "panel/panel_frame.h"
#include "panel/panel_settings.h"
#include "panel/panel_target.h"
#include "verbs/panel_run.h"

namespace tevcli {

int SendOneFrame(const ToolOptions& tool, const FrameFor& frameFor, std::optional<int> rotate) {
  return RunOnPanels(tool, [&](PanelRun& run) {
    run.capabilities = ReadCapabilities(run.library);
    const PanelCapability target = TargetOf(run.capabilities, tool.index, !tool.simulated());
    std::vector<std::uint8_t> frame =
        frameFor(target, PanelsRotation(run.library, tool.index, rotate));
    // A format the tool does not know (raw --force) goes as it is.
    const auto format = ParsePixelFormat(target.format);
    // Dimming changes the bytes in place, so it has to come before the send; without --brightness
    // the frame goes out as made.
    if (tool.brightness && format) ScaleFrameBrightness(frame, *format, *tool.brightness);
    // One call serves one panel or all of them, since the index may be TEVLCD_ALL_PANELS.
    run.library.UpdatePanelFromBuffer(tool.index, frame.data(),
                                      static_cast<std::int32_t>(frame.size()));
    if (tool.json) {
      std::cout << JsonText(Json{{"bytes", frame.size()},
                                 {"panels", IndexesOf(run.capabilities, tool.index)}})
                << "\n";
    } else {
      std::cout << "sent " << frame.size() << " bytes to " << PanelName(tool.index) << "\n";
    }
    return 0;
  });
}

}  // namespace tevcli
