// The table of widget kinds: one row a kind, each defined in its own file.
#include <iterator>

#include "dashboard/widgets/widget_kind.h"

namespace tevcli {

// Each kind's row, defined in the file of its name beside this one.
extern const WidgetKind kTextWidget;
extern const WidgetKind kBarWidget;
extern const WidgetKind kRingWidget;
extern const WidgetKind kGraphWidget;
extern const WidgetKind kPictureWidget;
extern const WidgetKind kClockWidget;

namespace {

// In the order messages list them.
const WidgetKind* const kWidgetKinds[] = {
    &kTextWidget,     // text.cpp
    &kBarWidget,      // bar.cpp
    &kRingWidget,     // ring.cpp
    &kGraphWidget,    // graph.cpp
    &kPictureWidget,  // picture.cpp
    &kClockWidget,    // clock.cpp
};

}  // namespace

const WidgetKind* FindWidgetKind(const std::string& name) {
  for (const WidgetKind* kind : kWidgetKinds) {
    if (name == kind->name) return kind;
  }
  return nullptr;
}

std::string WidgetKindNames() {
  std::string names;
  for (const WidgetKind* kind : kWidgetKinds)
    names += (names.empty() ? "" : ", ") + std::string(kind->name);
  return names;
}

}  // namespace tevcli
