// The kinds of widget a theme can place. Everything about one kind is in
// one row: its name, its keys, how it is read from a theme, how it is drawn,
// what decides whether it must be drawn again and what history it keeps.
// Each kind is one file beside this one that defines its row, and the rows
// stand in one table, kWidgetKinds; the theme reader, the renderer, the
// change detection and the history take everything from the rows.
#pragma once

#include <cairo.h>

#include <any>
#include <string>
#include <vector>

#include "dashboard/format_string.h"
#include "dashboard/theme_keys.h"
#include "pictures/rgb_image.h"
#include "sensors/sensor_reading.h"

namespace tevcli {

class History;
struct Theme;
struct WidgetKind;

// One widget of a theme: what every kind has, and the kind's own part.
struct Widget {
  const WidgetKind* kind = nullptr;
  // Text: the anchor (x by its alignment, y the middle of the line); ring
  // and clock: the centre; the others: the top-left corner.
  double x = 0;
  double y = 0;
  Rgb color{255, 255, 255};
  // Every value the widget shows, as the pieces of a text name them (a
  // gauge's sensor without a style): what the dashboard warns about when a
  // sensor is unknown or a time pattern makes too much text.
  FormatString shows;
  // The kind's own keys, as its read made them.
  std::any part;
};

// The kind's own part of `w`; throws std::bad_any_cast for another kind's.
template <class Part>
const Part& PartOf(const Widget& w) {
  return std::any_cast<const Part&>(w.part);
}

// What one frame is drawn with.
struct WidgetScene {
  cairo_t* cr;  // the canvas's coordinates
  const SensorValues& values;
  const History& history;
};

// The sensor a widget keeps the recent values of, and over how long.
struct HistorySpan {
  std::string sensor;
  double seconds = 0;
};

struct WidgetKind {
  const char* name;  // the widget's `type` in a theme
  // Its keys beside the ones every widget has (type, x, y, color), in the
  // order messages list them.
  std::vector<ThemeKey> keys;
  // Reads the kind's part from the widget's keys, after the reader has
  // found every required key there.
  std::any (*read)(const KeyReader& keys, const Theme& theme);
  // What the renderer makes once for each widget of the kind and keeps
  // while it draws (a text's layout, a picture's surface); null for none.
  std::any (*prepare)(const Widget& w, cairo_t* cr);
  // Draws the widget; `prepared` is what prepare made.
  void (*draw)(const Widget& w, const std::any& prepared, const WidgetScene& scene);
  // Adds to `inputs` everything the widget's pixels depend on in this
  // frame, so that two frames with the same inputs draw the same; null
  // when the widget is the same every frame.
  void (*inputs)(const Widget& w, const SensorValues& values, const History& history,
                 std::string& inputs);
  // The history the widget draws from; null when it keeps none.
  HistorySpan (*history)(const Widget& w);
};

// Null when no kind has that name.
const WidgetKind* FindWidgetKind(const std::string& name);
// "text, bar, ...", in the table's order.
std::string WidgetKindNames();

}  // namespace tevcli
