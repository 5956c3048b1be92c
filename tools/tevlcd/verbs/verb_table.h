// Every verb of the tool.
#pragma once

#include <vector>

#include "verbs/verb.h"

namespace tevcli {

// In the order --help lists them.
extern const std::vector<const VerbRow*> kVerbs;

}  // namespace tevcli
