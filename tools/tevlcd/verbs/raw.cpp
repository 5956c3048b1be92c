// tevlcd raw: the bytes of a file sent as the frame, unchanged but for the
// turn of the panel's settings and --brightness.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "floor/file_bytes.h"
#include "floor/panel_name.h"
#include "floor/tool_error.h"
#include "panel/panel_frame.h"
#include "panel/pixel_format.h"
#include "verbs/input_file.h"
#include "verbs/send_frame.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

struct RawOptions {
  std::string file;
  bool force = false;  // send a file of any length
};

void AddOptions(CLI::App& verb, RawOptions& options) {
  verb.add_option("FILE", options.file, "The frame bytes")->required();
  verb.add_flag("--force", options.force, "Send the file even when it is not one frame long");
}

std::vector<std::uint8_t> ReadFrameFile(const std::string& path) {
  RequireInput(path, false);
  const std::int64_t size = RegularFileSize(path);
  if (size > std::numeric_limits<std::int32_t>::max()) {
    throw ToolError("'" + path + "' is too long for one frame");
  }
  std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  if (bytes.empty()) throw ToolError("'" + path + "' is empty");
  if (bytes.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) {
    throw ToolError("'" + path + "' is too long for one frame");
  }
  return bytes;
}

// The file goes as it is, but only a file of one frame's length unless
// --force says so: anything else shows garbage, or nothing, on a real panel.
void CheckLength(const ToolOptions& tool, const RawOptions& options, std::size_t length,
                 const PanelCapability& panel) {
  if (options.force) return;
  const auto format = ParsePixelFormat(panel.format);
  if (!format) {
    throw ToolError("the panel's pixel format '" + panel.format +
                    "' has no frame size known to this tool; nothing was sent (--force sends "
                    "the file anyway)");
  }
  const std::size_t frame = FrameSize(*format, panel.width, panel.height);
  if (length == frame) return;
  throw ToolError("'" + options.file + "' is " + std::to_string(length) +
                  " bytes, but a frame of " +
                  (tool.allPanels() ? std::string("the panels") : PanelName(panel.index)) + " is " +
                  std::to_string(frame) + " bytes (" + std::to_string(panel.width) + " x " +
                  std::to_string(panel.height) + ", " + panel.format +
                  "); nothing was sent (--force sends it anyway)");
}

int Run(const ToolOptions& tool, const RawOptions& options) {
  const std::vector<std::uint8_t> bytes = ReadFrameFile(options.file);
  return SendOneFrame(tool, [&](const PanelCapability& target, int rotate) {
    CheckLength(tool, options, bytes.size(), target);
    // A frame is turned as the panel is mounted; a file of another length
    // (--force) has no shape to turn and goes as it is.
    const auto format = ParsePixelFormat(target.format);
    if (format) {
      if (auto turned = TurnedFrame(bytes, *format, target.width, target.height, rotate)) {
        return *std::move(turned);
      }
    }
    return bytes;
  });
}

}  // namespace

extern const VerbRow kRawVerb{
    "raw",
    "Send the bytes of a file as the frame, as they are but for the panel's turn in "
    "panels.toml and --brightness; it must be one frame long",
    Bind<RawOptions, AddOptions, Run>};

}  // namespace tevcli
