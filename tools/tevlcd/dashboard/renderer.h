// Draws a theme with cairo and pango, anti-aliased at the panel's full
// resolution: the theme's canvas scaled to the panel and centred on it.
#pragma once

#include <memory>

#include "dashboard/history.h"
#include "dashboard/theme.h"
#include "pictures/rgb_image.h"
#include "sensors/sensor_reading.h"

namespace tevcli {

class Renderer {
 public:
  Renderer(const Theme& theme, int width, int height);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The frame for these values, as the panel shows it.
  const RgbImage& render(const SensorValues& values, const History& history);

 private:
  struct Drawing;
  std::unique_ptr<Drawing> drawing_;
  RgbImage frame_;
};

// Gives back what pango, cairo and fontconfig keep for the whole process
// (the font map, the font caches), so that a leak checker sees only real
// leaks. No Renderer may be alive, and none made after.
void ReleaseFonts();

}  // namespace tevcli
