// Draws the picture that the demo shows on the simulated panels: a clock
// face at ten past ten over a dusk gradient, with a few coloured shapes
// around it. Run at build time; writes the PNG named on its command line.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
  double r, g, b;
};

class Canvas {
 public:
  Canvas() : pixels_(std::size_t(kWidth) * kHeight) {}

  // `inside` gives the signed distance of a point to the shape's edge,
  // negative inside; one pixel of soft edge keeps the lines smooth.
  template <typename Shape>
  void paint(Shape inside, Colour c) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const double coverage = std::clamp(0.5 - inside(x + 0.5, y + 0.5), 0.0, 1.0);
        if (coverage <= 0) continue;
        Colour& p = pixels_[std::size_t(y) * kWidth + x];
        p = {p.r + (c.r - p.r) * coverage, p.g + (c.g - p.g) * coverage,
             p.b + (c.b - p.b) * coverage};
      }
    }
  }

  void gradient(Colour top, Colour bottom) {
    for (int y = 0; y < kHeight; ++y) {
      const double t = double(y) / (kHeight - 1);
      for (int x = 0; x < kWidth; ++x) {
        pixels_[std::size_t(y) * kWidth + x] = {top.r + (bottom.r - top.r) * t,
                                                top.g + (bottom.g - top.g) * t,
                                                top.b + (bottom.b - top.b) * t};
      }
    }
  }

  bool save(const char* path) const {
    std::vector<std::uint8_t> bytes;
    for (const Colour& p : pixels_) {
      for (double v : {p.r, p.g, p.b}) {
        bytes.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
      }
    }
    return stbi_write_png(path, kWidth, kHeight, 3, bytes.data(), kWidth * 3) != 0;
  }

 private:
  std::vector<Colour> pixels_;
};

auto Disc(double cx, double cy, double radius) {
  return [=](double x, double y) { return std::hypot(x - cx, y - cy) - radius; };
}

auto Ring(double cx, double cy, double radius, double thickness) {
  return [=](double x, double y) {
    return std::abs(std::hypot(x - cx, y - cy) - radius) - thickness / 2;
  };
}

// A line from (ax, ay) to (bx, by) with round ends.
auto Stroke(double ax, double ay, double bx, double by, double thickness) {
  return [=](double x, double y) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy)) - thickness / 2;
  };
}

auto Square(double cx, double cy, double half) {
  return [=](double x, double y) { return std::max(std::abs(x - cx), std::abs(y - cy)) - half; };
}

// A hand or tick along the direction of `hours` on a twelve-hour dial.
auto Radial(double cx, double cy, double hours, double from, double to, double thickness) {
  const double angle = hours / 12 * 2 * kPi;
  const double sx = std::sin(angle), sy = -std::cos(angle);
  return Stroke(cx + sx * from, cy + sy * from, cx + sx * to, cy + sy * to, thickness);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_picture OUTPUT.png\n");
    return 2;
  }
  Canvas canvas;
  canvas.gradient({0.10, 0.12, 0.35}, {0.85, 0.40, 0.30});

  // Shapes in the corners, so that a turned or mirrored picture shows it.
  canvas.paint(Disc(60, 60, 34), {0.98, 0.80, 0.20});
  canvas.paint(Square(420, 60, 28), {0.30, 0.85, 0.55});
  canvas.paint(Ring(60, 300, 28, 10), {0.95, 0.95, 0.98});
  canvas.paint(Stroke(395, 325, 445, 275, 14), {0.20, 0.70, 0.95});

  const double cx = kWidth / 2.0, cy = kHeight / 2.0, r = 130;
  canvas.paint(Disc(cx, cy, r + 6), {0.08, 0.08, 0.12});
  canvas.paint(Disc(cx, cy, r), {0.96, 0.95, 0.90});
  for (int hour = 0; hour < 12; ++hour) {
    const bool major = hour % 3 == 0;
    canvas.paint(Radial(cx, cy, hour, r - (major ? 26 : 16), r - 8, major ? 7 : 3),
                 {0.15, 0.15, 0.20});
  }
  canvas.paint(Radial(cx, cy, 10 + 10.0 / 60, -12, r * 0.55, 11), {0.15, 0.15, 0.20});
  canvas.paint(Radial(cx, cy, 10.0 / 60 * 12, -16, r * 0.82, 7), {0.15, 0.15, 0.20});
  canvas.paint(Radial(cx, cy, 40.0 / 60 * 12, -24, r * 0.88, 2.5), {0.85, 0.15, 0.15});
  canvas.paint(Disc(cx, cy, 8), {0.85, 0.15, 0.15});

  if (!canvas.save(argv[1])) {
    std::fprintf(stderr, "demo_picture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
