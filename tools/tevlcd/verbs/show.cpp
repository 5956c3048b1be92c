// tevlcd show: a picture file, turned and fitted to the panel.
#include <string>

#include "panel/panel_frame.h"
#include "pictures/panel_picture.h"
#include "verbs/framing_options.h"
#include "verbs/input_file.h"
#include "verbs/send_frame.h"
#include "verbs/verb.h"

namespace tevcli {
namespace {

struct ShowOptions {
  std::string image;
  FramingOptions framing;
};

void AddOptions(CLI::App& verb, ShowOptions& options) {
  verb.add_option("IMAGE", options.image, "The picture file")->required();
  AddFramingOptions(verb, options.framing);
}

int Run(const ToolOptions& tool, const ShowOptions& options) {
  CheckFraming(options.framing);
  RequireInput(options.image, false);
  // The colour too is checked before the picture is read: a bad one touches no panel.
  const Framing framing = FramingOf(options.framing);
  const Picture picture = OpenPicture(options.image);
  return SendOneFrame(
      tool,
      [&](const PanelCapability& target, int rotate) {
        Framing turned = framing;
        turned.rotate = rotate;
        return PanelFrame(picture, target, turned);
      },
      RotationGiven(options.framing.rotate));
}

}  // namespace

extern const VerbRow kShowVerb{
    "show", "Show a picture (PNG, JPEG, BMP, GIF, TGA, PSD, HDR, PNM), fitted to the panel",
    Bind<ShowOptions, AddOptions, Run>};

}  // namespace tevcli
