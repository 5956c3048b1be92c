// The fuzzer of the tool's picture loading and fitting: any bytes, read as a
// picture file by every decoder the tool has (the header check picks one,
// as it does for a user's file), fitted and turned for a small panel. A
// refusal with a ToolError is a correct answer; anything else that escapes,
// a sanitizer report, a crash, a hang or an allocation past the fuzzer's
// limit is a finding.
//
// The first three bytes choose the panel's width and height (1 to 128) and
// the framing; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "floor/tool_error.h"
#include "pictures/panel_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int width = 1 + data[0] % 128;
  const int height = 1 + data[1] % 128;
  const tevcli::FitMode fits[] = {tevcli::FitMode::Contain, tevcli::FitMode::Cover,
                                  tevcli::FitMode::Stretch};
  const tevcli::Framing framing{fits[data[2] % 3], (data[2] / 3) % 4 * 90, {10, 20, 30}};
  try {
    const tevcli::Picture picture = tevcli::PictureFromMemory(data + 3, size - 3, "fuzzed");
    const tevcli::RgbImage shown = tevcli::PanelPicture(picture, width, height, framing);
    if (shown.width != width || shown.height != height ||
        shown.pixels.size() != std::size_t(width) * height * 3) {
      __builtin_trap();  // a picture of another size than the panel's
    }
  } catch (const tevcli::ToolError&) {
  }
  return 0;
}
