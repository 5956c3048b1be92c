// What the picture code tells the user without failing: a picture that
// decoded past damage is shown, and the user hears of it, once, on standard
// error.
#pragma once

#include <functional>
#include <string>

namespace tevcli {

// Says `message`, which names the picture, unless it was said before (a
// picture played again and again is warned about once). Safe to call from
// several threads at once.
void WarnAboutPicture(const std::string& message);

// Where the warnings go instead of standard error ("tevlcd: " and the
// message); an empty one puts standard error back. Forgets what was said.
using PictureWarningSink = std::function<void(const std::string& message)>;
void SetPictureWarningSink(PictureWarningSink sink);

}  // namespace tevcli
