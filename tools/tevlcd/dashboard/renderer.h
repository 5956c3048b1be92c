// Draws a theme with cairo and pango, anti-aliased at the panel's full
// resolution: the theme's canvas scaled to the panel as it is seen and
// centred on it, then turned the way the panel is mounted.
#pragma once

#include <functional>
#include <memory>

#include "dashboard/history.h"
#include "dashboard/theme.h"
#include "pictures/rgb_image.h"
#include "sensors/sensor_reading.h"

namespace tevcli {

class Renderer {
 public:
  // A `width` x `height` panel, turned clockwise by `rotate` (0, 90, 180 or
  // 270): a quarter turn draws the canvas on `height` x `width` pixels.
  Renderer(const Theme& theme, int width, int height, int rotate = 0);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The frame for these values, as the panel shows it.
  const RgbImage& render(const SensorValues& values, const History& history);
  // The same, asking `giveUp` before each widget: null when it said to give
  // the frame up, so that a signal need not wait for a frame of many widgets.
  const RgbImage* render(const SensorValues& values, const History& history,
                         const std::function<bool()>& giveUp);

 private:
  struct Drawing;
  std::unique_ptr<Drawing> drawing_;
  int rotate_;
  RgbImage frame_;
};

// Gives back the font map pango keeps for the whole process, with the fonts
// it loaded. No Renderer may be alive; one made after gets a new font map.
void ReleaseFonts();

}  // namespace tevcli
