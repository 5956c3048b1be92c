#include "cli/commands.h"

#include <limits>

#include "cli/tool_error.h"
#include "panel/panel_access.h"
#include "panel/panel_frame.h"
#include "panel/pixel_format.h"
#include "pictures/colour.h"
#include "pictures/file_bytes.h"
#include "pictures/panel_picture.h"
#include "pictures/test_pattern.h"

namespace tevcli {
namespace {

bool IsUpdate(Verb verb) {
  return verb == Verb::Show || verb == Verb::Fill || verb == Verb::Pattern || verb == Verb::Raw;
}

std::vector<std::uint8_t> FrameFor(const Options& options, const CommandInput& input,
                                   const PanelCapability& panel) {
  if (options.verb == Verb::Raw) return input.raw;
  if (options.verb == Verb::Show) return PanelFrame(*input.picture, panel, FramingOf(options));
  const PixelFormat format = ProducedFormat(panel);
  switch (options.verb) {
    case Verb::Fill:
      return EncodeFrame(RgbImage(panel.width, panel.height, input.colour), format);
    case Verb::Pattern:
      return EncodeFrame(DrawTestPattern(panel.width, panel.height), format);
    default:
      return {};
  }
}

}  // namespace

Rgb ColourArgument(const std::string& text) {
  const auto colour = ParseColour(text);
  if (!colour) {
    throw ToolError("unknown colour '" + text + "': give #rrggbb or one of " + ColourNames());
  }
  return *colour;
}

Framing FramingOf(const Options& options) {
  return Framing{options.fit, options.rotate, ColourArgument(options.background)};
}

PanelCapability TargetOf(const std::vector<PanelCapability>& panels, int index, bool realPanels) {
  if (panels.empty() && realPanels) {
    const std::vector<std::string> locked = PanelNodesWithoutAccess();
    if (!locked.empty()) {
      throw ToolError("a panel is attached (" + locked.front() +
                      ") but this user may not open it: install the udev rule " + kUdevRuleName +
                      " (see the README), then unplug and replug the panel");
    }
  }
  if (panels.empty()) throw ToolError("no panel is attached");
  if (index == kAllPanels) {
    for (const PanelCapability& p : panels) {
      if (p.format != panels[0].format || p.width != panels[0].width ||
          p.height != panels[0].height) {
        throw ToolError("the panels differ in size or pixel format; choose one with --index");
      }
    }
    return panels[0];
  }
  for (const PanelCapability& p : panels) {
    if (p.index == index) return p;
  }
  throw ToolError("no panel at index " + std::to_string(index) + " (" +
                  std::to_string(panels.size()) + " attached)");
}

CommandInput ReadCommandInput(const Options& options) {
  CommandInput input;
  switch (options.verb) {
    case Verb::Show:
      ColourArgument(options.background);  // checked now: a bad colour touches no panel
      input.picture = OpenPicture(options.image);
      break;
    case Verb::Fill:
      input.colour = ColourArgument(options.colour);
      break;
    case Verb::Raw:
      input.raw = ReadFileBytes(options.rawFile);
      if (input.raw.empty()) throw ToolError("'" + options.rawFile + "' is empty");
      if (input.raw.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        throw ToolError("'" + options.rawFile + "' is too long for one frame");
      }
      break;
    case Verb::Play:
      ColourArgument(options.background);  // checked now: a bad colour touches no panel
      input.animation = Animation::Open(options.animation);
      break;
    default:
      break;
  }
  return input;
}

void RunCommand(const Options& options, const CommandInput& input, const PanelLibrary& library,
                std::vector<PanelCapability>& capabilities, std::ostream& out) {
  if (options.verb == Verb::Count) {
    out << library.CheckNumberOfSupportedDevices() << "\n";
    return;
  }
  if (options.verb == Verb::Caps) {
    out << PrintCapabilities(library);
    return;
  }
  if (!IsUpdate(options.verb)) return;
  capabilities = ReadCapabilities(library);
  const PanelCapability target = TargetOf(capabilities, options.index, !options.simulated());
  const std::vector<std::uint8_t> frame = FrameFor(options, input, target);
  library.UpdatePanelFromBuffer(options.index, frame.data(),
                                static_cast<std::int32_t>(frame.size()));
  out << "sent " << frame.size() << " bytes to "
      << (options.index == kAllPanels ? std::string("every panel")
                                      : "panel " + std::to_string(options.index))
      << "\n";
}

}  // namespace tevcli
