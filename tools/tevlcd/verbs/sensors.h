// The `sensors` verb.
#pragma once

#include <ostream>

namespace tevcli {

// Reads every sensor twice, a quarter of a second apart so that loads and
// rates have a span, and lists them (as JSON with `json`).
void RunSensorsVerb(bool json, std::ostream& out);

}  // namespace tevcli
