// The clock widget: an analogue clock face around (x, y) with the hands of
// the local time.
#include <cmath>

#include "dashboard/cairo_drawing.h"
#include "dashboard/widgets/widget_kind.h"

namespace tevcli {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Clock {
  double radius = 0;
  // Empty when the theme gives none; Draw() then leaves what is behind the face visible.
  std::optional<Rgb> background;
  bool secondHand = true;
};

std::any Read(const KeyReader& keys, const Theme&) {
  Clock c;
  c.radius = keys.number("radius", 0);
  c.background = keys.colour("background");
  c.secondHand = keys.boolean("seconds_hand", c.secondHand);
  return c;
}

// Paints the background, then the marks, then the hour, minute and second hands, each over the one
// before. Lengths and line widths are fractions of the radius: at radius 100 the hour hand is 50
// long and 7 wide.
void Draw(const Widget& w, const std::any&, const WidgetScene& scene) {
  const Clock& c = PartOf<Clock>(w);
  const std::tm& t = scene.values.localTime;
  cairo_t* cr = scene.cr;
  if (c.background) {
    SetColour(cr, *c.background);
    cairo_new_path(cr);
    cairo_arc(cr, w.x, w.y, c.radius, 0, 2 * kPi);
    cairo_fill(cr);
  }
  SetColour(cr, w.color);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int mark = 0; mark < 12; ++mark) {
    // Angles run clockwise from twelve o'clock, hence sine for x and minus cosine for y, which
    // grows downwards. Mark 3 is a quarter turn and lies straight to the right.
    const double a = mark * kPi / 6;
    const double inner = c.radius * (mark % 3 == 0 ? 0.78 : 0.86);
    cairo_set_line_width(cr, c.radius * (mark % 3 == 0 ? 0.05 : 0.025));
    cairo_move_to(cr, w.x + inner * std::sin(a), w.y - inner * std::cos(a));
    cairo_line_to(cr, w.x + 0.94 * c.radius * std::sin(a), w.y - 0.94 * c.radius * std::cos(a));
    cairo_stroke(cr);
  }
  // Fractions are carried over so that the hands creep and don't jump. At 15:30:00 minutes is 30
  // and hours 3.5, which puts the hour hand at 3.5 / 12 of a turn, or 105 degrees.
  const double minutes = t.tm_min + t.tm_sec / 60.0;
  const double hours = (t.tm_hour % 12) + minutes / 60.0;
  const auto hand = [&](double turn, double length, double width) {
    cairo_set_line_width(cr, c.radius * width);
    cairo_move_to(cr, w.x, w.y);
    cairo_line_to(cr, w.x + c.radius * length * std::sin(turn * 2 * kPi),
                  w.y - c.radius * length * std::cos(turn * 2 * kPi));
    cairo_stroke(cr);
  };
  hand(hours / 12, 0.5, 0.07);
  hand(minutes / 60, 0.75, 0.045);
  if (c.secondHand) hand(t.tm_sec / 60.0, 0.85, 0.015);
}

// The hands' positions: hours and minutes, and the seconds when it has
// their hand.
void Inputs(const Widget& w, const SensorValues& values, const History&, std::string& inputs) {
  const std::tm& t = values.localTime;
  inputs += std::to_string(t.tm_hour) + ':' + std::to_string(t.tm_min);
  // Without the second hand the seconds are left out, so the text changes once a minute and not
  // every second.
  if (PartOf<Clock>(w).secondHand) inputs += ':' + std::to_string(t.tm_sec);
}

const std::vector<ThemeKey> kKeys = {
    {"radius", KeyType::Number, true, 1, kLargestCanvas},
    {"background", KeyType::Colour},
    {"seconds_hand", KeyType::Boolean},
};

}  // namespace

extern const WidgetKind kClockWidget{"clock", kKeys, Read, nullptr, Draw, Inputs, nullptr};

}  // namespace tevcli
