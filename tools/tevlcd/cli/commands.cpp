/*
 * Carries out a parsed verb in two stages: ReadCommandInput gathers and checks files and colours
 * without the library, then RunCommand prints what the library reports or sends one frame. Both
 * must get the same options, since the frame builder relies on the input its verb filled in. A
 * send reads the capabilities, picks a target, builds bytes for that panel's size and format and
 * hands them over in one call. Failures travel as ToolError; hints only go to the error stream.
 */
#include "cli/commands.h"

#include <algorithm>
#include <limits>

#include "cli/input_file.h"
#include "cli/json_text.h"
#include "cli/tool_error.h"
#include "panel/panel_access.h"
#include "panel/panel_info.h"
#include "panel/pixel_format.h"
#include "pictures/colour.h"
#include "pictures/file_bytes.h"
#include "pictures/panel_picture.h"
#include "pictures/test_pattern.h"

namespace tevcli {
namespace {

// The verbs for which RunCommand sends a frame; any other that gets this far returns with nothing
// sent. A new sending verb needs an entry here and a case in FrameFor, whose default yields an
// empty frame.
bool IsUpdate(Verb verb) {
  return verb == Verb::Show || verb == Verb::Fill || verb == Verb::Pattern || verb == Verb::Raw;
}

std::string PanelName(int index) { return "panel " + std::to_string(index); }

// raw sends the file as it is, but only a file of one frame's length unless
// --force says so: anything else shows garbage, or nothing, on a real panel.
void CheckRawLength(const Options& options, const CommandInput& input,
                    const PanelCapability& panel) {
  // Comes before the format is parsed, so --force also works on a panel whose format this tool
  // cannot name.
  if (options.force) return;
  const auto format = ParsePixelFormat(panel.format);
  if (!format) {
    throw ToolError("the panel's pixel format '" + panel.format +
                    "' has no frame size known to this tool; nothing was sent (--force sends "
                    "the file anyway)");
  }
  const std::size_t frame = FrameSize(*format, panel.width, panel.height);
  if (input.raw.size() == frame) return;
  throw ToolError("'" + options.rawFile + "' is " + std::to_string(input.raw.size()) +
                  " bytes, but a frame of " +
                  (options.allPanels() ? std::string("the panels") : PanelName(panel.index)) +
                  " is " + std::to_string(frame) + " bytes (" + std::to_string(panel.width) +
                  " x " + std::to_string(panel.height) + ", " + panel.format +
                  "); nothing was sent (--force sends it anyway)");
}

// Raw returns before ProducedFormat is consulted, so a forced file does not depend on the panel's
// format. Show dereferences input.picture, which holds a value only if ReadCommandInput ran for
// the same verb.
std::vector<std::uint8_t> FrameFor(const Options& options, const CommandInput& input,
                                   const PanelCapability& panel) {
  if (options.verb == Verb::Raw) {
    CheckRawLength(options, input, panel);
    return input.raw;
  }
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

// With real panels and none counted, says on `err` why one that is there may
// not be opened; false when there was nothing to say.
bool HintIfLocked(const Options& options, std::size_t panelsFound, std::ostream& err) {
  if (options.simulated() || panelsFound != 0) return false;
  const auto hint = LockedPanelHint();
  if (hint) err << "tevlcd: " << *hint << "\n";
  return bool(hint);
}

void RunCount(const Options& options, const PanelLibrary& library, std::ostream& out,
              std::ostream& err) {
  const std::int32_t count = library.CheckNumberOfSupportedDevices();
  if (options.json) {
    out << JsonText(Json{{"panels", count}}) << "\n";
  } else {
    out << count << "\n";
  }
  // A negative count is clamped first: -1 cast straight to size_t would be a huge number and
  // suppress the hint.
  HintIfLocked(options, std::size_t(std::max(count, 0)), err);
}

void RunList(const Options& options, const PanelLibrary& library, std::ostream& out,
             std::ostream& err) {
  const std::vector<PanelInfo> panels = ListPanels(library);
  if (options.json) {
    Json list = Json::array();
    for (const PanelInfo& p : panels) {
      list.push_back({{"index", p.index},
                      {"model", p.model},
                      {"format", p.format},
                      {"width", p.width},
                      {"height", p.height},
                      {"firmware", p.firmware},
                      {"path", p.path}});
    }
    out << JsonLines(list) << "\n";
  } else {
    // Columns as wide as their longest entry, two spaces apart; the path last.
    std::vector<std::vector<std::string>> rows = {
        {"INDEX", "MODEL", "FORMAT", "WIDTH", "HEIGHT", "FIRMWARE", "PATH"}};
    for (const PanelInfo& p : panels) {
      rows.push_back({std::to_string(p.index), p.model, p.format, std::to_string(p.width),
                      std::to_string(p.height), p.firmware.empty() ? "-" : p.firmware, p.path});
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    // With no panels not even the heading is printed, so standard output stays empty and the
    // message below goes to `err`.
    if (!panels.empty()) {
      for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
          line += row[c];
          // Pads to the column width plus two: under INDEX (5 wide) the entry "0" gets 5 - 1 + 2 =
          // 6 spaces, so MODEL starts at offset 7 in each row. The last column gets no trailing
          // blanks.
          if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        out << line << "\n";
      }
    }
  }
  // HintIfLocked is called for its output as well as its answer, so it has to stay first: behind
  // the JSON test, --json would lose the hint. The plain message appears only when no better
  // reason was found.
  if (!HintIfLocked(options, panels.size(), err) && panels.empty() && !options.json) {
    err << "tevlcd: no panel is attached\n";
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

// Parses the background again and so can throw; for show, ReadCommandInput has already rejected a
// bad colour by then.
Framing FramingOf(const Options& options) {
  return Framing{options.fit, options.rotate, ColourArgument(options.background)};
}

std::optional<std::string> LockedPanelHint() {
  const std::vector<std::string> locked = PanelNodesWithoutAccess();
  if (locked.empty()) return std::nullopt;
  return "a panel is attached (" + locked.front() +
         ") but this user may not open it: install the udev rule " + kUdevRuleName +
         " (see the README), then unplug and replug the panel";
}

PanelCapability TargetOf(const std::vector<PanelCapability>& panels, int index, bool realPanels) {
  if (panels.empty() && realPanels) {
    if (const auto hint = LockedPanelHint()) throw ToolError(*hint);
  }
  if (panels.empty()) throw ToolError("no panel is attached");
  // Comparing each panel with the first is enough to prove them all alike. The result stands for
  // their shared size and format; its index is merely the first panel's.
  if (index == TEVLCD_ALL_PANELS) {
    for (const PanelCapability& p : panels) {
      if (p.format != panels[0].format || p.width != panels[0].width ||
          p.height != panels[0].height) {
        throw ToolError("the panels differ in size or pixel format; choose one with --index");
      }
    }
    return panels[0];
  }
  // Matches the index the panel reports, not its place in the vector, so gaps in the numbering do
  // no harm.
  for (const PanelCapability& p : panels) {
    if (p.index == index) return p;
  }
  throw ToolError("no panel at index " + std::to_string(index) + " (" +
                  std::to_string(panels.size()) + " attached)");
}

// A single index is returned unchecked; RunCommand calls this after TargetOf has found that panel.
std::vector<int> IndexesOf(const std::vector<PanelCapability>& panels, int index) {
  if (index != TEVLCD_ALL_PANELS) return {index};
  std::vector<int> indexes;
  for (const PanelCapability& panel : panels) indexes.push_back(panel.index);
  return indexes;
}

CommandInput ReadCommandInput(const Options& options) {
  CommandInput input;
  switch (options.verb) {
    case Verb::Show:
      RequireInput(options.image, false);
      ColourArgument(options.background);  // checked now: a bad colour touches no panel
      input.picture = OpenPicture(options.image);
      break;
    case Verb::Fill:
      input.colour = ColourArgument(options.colour);
      break;
    case Verb::Raw: {
      RequireInput(options.rawFile, false);
      const std::int64_t size = RegularFileSize(options.rawFile);
      // Tested before reading, so an oversized file is not loaded into memory. The limit is the
      // signed 32-bit length that UpdatePanelFromBuffer takes.
      if (size > std::numeric_limits<std::int32_t>::max()) {
        throw ToolError("'" + options.rawFile + "' is too long for one frame");
      }
      input.raw = ReadFileBytes(options.rawFile);
      // Stands ahead of CheckRawLength, so --force does not let an empty file through.
      if (input.raw.empty()) throw ToolError("'" + options.rawFile + "' is empty");
      // The bytes actually read decide, as the file may have changed since its size was taken.
      if (input.raw.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        throw ToolError("'" + options.rawFile + "' is too long for one frame");
      }
      break;
    }
    case Verb::Play:
      // Frames from a pipe are read as they come, once the stream is open.
      if (!options.rawFrames.empty()) {
        // Leaves input.animation empty, and "-" is not checked as a path.
        if (options.rawFrames != "-") RequireInput(options.rawFrames, false);
        break;
      }
      RequireInput(options.animation, true);
      ColourArgument(options.background);  // checked now: a bad colour touches no panel
      input.animation = Animation::Open(options.animation);
      break;
    default:
      break;
  }
  return input;
}

void RunCommand(const Options& options, const CommandInput& input, const PanelLibrary& library,
                std::vector<PanelCapability>& capabilities, std::ostream& out, std::ostream& err) {
  switch (options.verb) {
    case Verb::Count:
      RunCount(options, library, out, err);
      return;
    case Verb::Caps:
      // Fills `capabilities` as well as returning the text, so the hint's count must be read
      // afterwards.
      out << PrintCapabilities(library, &capabilities);
      HintIfLocked(options, capabilities.size(), err);
      return;
    case Verb::List:
      RunList(options, library, out, err);
      return;
    default:
      break;
  }
  if (!IsUpdate(options.verb)) return;
  capabilities = ReadCapabilities(library);
  // The target and the frame are settled before the update call, so a refusal in either sends
  // nothing.
  const PanelCapability target = TargetOf(capabilities, options.index, !options.simulated());
  const std::vector<std::uint8_t> frame = FrameFor(options, input, target);
  // Takes options.index, not target.index: with --all one call addresses every panel, and the
  // target only supplied size and format.
  library.UpdatePanelFromBuffer(options.index, frame.data(),
                                static_cast<std::int32_t>(frame.size()));
  if (options.json) {
    // "bytes" is the length of one frame, not multiplied by the panels listed.
    out << JsonText(
               Json{{"bytes", frame.size()}, {"panels", IndexesOf(capabilities, options.index)}})
        << "\n";
  } else {
    out << "sent " << frame.size() << " bytes to "
        << (options.allPanels() ? std::string("every panel") : PanelName(options.index)) << "\n";
  }
}

}  // namespace tevcli
