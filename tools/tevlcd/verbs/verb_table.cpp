#include "verbs/verb_table.h"

namespace tevcli {

// Each defined in its verb's own file, verbs/<name>.cpp.
extern const VerbRow kCountVerb;
extern const VerbRow kCapsVerb;
extern const VerbRow kListVerb;
extern const VerbRow kShowVerb;
extern const VerbRow kFillVerb;
extern const VerbRow kPatternVerb;
extern const VerbRow kRawVerb;
extern const VerbRow kPlayVerb;
extern const VerbRow kSensorsVerb;
extern const VerbRow kDashboardVerb;

// A row a line.
// clang-format off
const std::vector<const VerbRow*> kVerbs = {
    &kCountVerb,
    &kCapsVerb,
    &kListVerb,
    &kShowVerb,
    &kFillVerb,
    &kPatternVerb,
    &kRawVerb,
    &kPlayVerb,
    &kSensorsVerb,
    &kDashboardVerb,
};
// clang-format on

}  // namespace tevcli
