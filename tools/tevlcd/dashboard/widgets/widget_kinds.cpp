// The table of widget kinds: one row a kind, each defined in its own file.
#include <iterator>

#include "dashboard/widgets/widget_kind.h"

namespace tevcli {

extern const WidgetKind kTextWidget, kBarWidget, kRingWidget, kGraphWidget, kPictureWidget,
    kClockWidget;

namespace {

const WidgetKind* const kWidgetKinds[] = {
    &kTextWidget, &kBarWidget, &kRingWidget, &kGraphWidget, &kPictureWidget, &kClockWidget,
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
