// The picture widget: a picture file fitted into its rectangle, its own
// size unless the theme gives one; by default contained, whole and
// undistorted.
#include "dashboard/widgets/picture.h"

#include "dashboard/cairo_drawing.h"
#include "dashboard/widgets/widget_kind.h"
#include "pictures/panel_picture.h"

namespace tevcli {
namespace {

std::any Read(const KeyReader& keys, const Theme&) {
  PictureWidget p;
  const Picture source = *keys.openPicture("file");
  const auto [ownWidth, ownHeight] = SeenSize(source.header);
  p.width = keys.number("width", ownWidth);
  p.height = keys.number("height", ownHeight);
  PlacedPicture placed =
      keys.picture("file", source, p.width, p.height, keys.fit("fit", FitMode::Contain));
  p.picture = std::move(placed.image);
  p.place = placed.place;
  return p;
}

std::any Prepare(const Widget& w, cairo_t*) { return SurfaceOf(*PartOf<PictureWidget>(w).picture); }

void Draw(const Widget& w, const std::any& prepared, const WidgetScene& scene) {
  const PictureWidget& p = PartOf<PictureWidget>(w);
  PaintSurface(scene.cr, std::any_cast<const SharedSurface&>(prepared).get(), w.x + p.place.x,
               w.y + p.place.y, p.place.width, p.place.height);
}

const std::vector<ThemeKey> kKeys = {
    {"file", KeyType::Picture, true},
    {"width", KeyType::Number, false, 1, kLargestCanvas},
    {"height", KeyType::Number, false, 1, kLargestCanvas},
    {"fit", KeyType::String},
};

}  // namespace

// The same every frame: it has no inputs.
extern const WidgetKind kPictureWidget{"picture", kKeys, Read, Prepare, Draw, nullptr, nullptr};

}  // namespace tevcli
