// The picture widget: a picture file scaled into its rectangle.
#include <memory>

#include "dashboard/cairo_drawing.h"
#include "dashboard/widgets/widget_kind.h"

namespace tevcli {
namespace {

struct Picture {
  std::shared_ptr<const RgbImage> picture;
  double width = 0;
  double height = 0;
};

std::any Read(const KeyReader& keys, const Theme&) {
  Picture p;
  p.picture = keys.picture("file");
  p.width = keys.number("width", p.picture->width);
  p.height = keys.number("height", p.picture->height);
  return p;
}

std::any Prepare(const Widget& w, cairo_t*) { return SurfaceOf(*PartOf<Picture>(w).picture); }

void Draw(const Widget& w, const std::any& prepared, const WidgetScene& scene) {
  const Picture& p = PartOf<Picture>(w);
  PaintSurface(scene.cr, std::any_cast<const SharedSurface&>(prepared).get(), w.x, w.y, p.width,
               p.height);
}

const std::vector<ThemeKey> kKeys = {
    {"file", KeyType::Picture, true},
    {"width", KeyType::Number, false, 1, kLargestCanvas},
    {"height", KeyType::Number, false, 1, kLargestCanvas},
};

}  // namespace

// The same every frame: it has no inputs.
extern const WidgetKind kPictureWidget{"picture", kKeys, Read, Prepare, Draw, nullptr, nullptr};

}  // namespace tevcli
