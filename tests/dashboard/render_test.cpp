// Each shipped theme drawn with the fixed values and time of its preview,
// compared with the preview picture in docs/themes (drawn by the tool on a
// simulated panel): the README shows what the dashboard draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "dashboard/drawn_inputs.h"
#include "dashboard/history.h"
#include "dashboard/renderer.h"
#include "dashboard/theme.h"
#include "dashboard/widgets/text.h"
#include "pictures/panel_picture.h"
#include "sensors/fixed_values.h"

namespace tevdashtest {
namespace {

const std::string kDocs = TEVLCD_DOCS_THEMES;

struct Difference {
  double meanPerChannel = 0;  // over every byte
  double farPixels = 0;       // the share of pixels with a channel more than 64 apart
};

Difference Compare(const tevcli::RgbImage& a, const tevcli::RgbImage& b) {
  Difference d;
  double total = 0;
  std::size_t far = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 3) {
    int most = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const int delta = std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
      total += delta;
      most = std::max(most, delta);
    }
    if (most > 64) ++far;
  }
  d.meanPerChannel = total / double(a.pixels.size());
  d.farPixels = double(far) / double(a.pixels.size() / 3);
  return d;
}

// Font rendering may differ a little between FreeType and pango versions:
// edges may move by a fraction of a pixel, a few pixels may change more
// (0.03% is 23 pixels of the panel's 76800). One digit of 16-pixel text
// changes some 60 pixels.
bool CloseEnough(const Difference& d) { return d.meanPerChannel < 0.5 && d.farPixels < 0.0003; }

// The frame the dashboard draws first with these sensors.
tevcli::RgbImage Draw(const std::string& themeName, tevcli::FixedSensors& sensors) {
  const tevcli::Theme theme =
      tevcli::LoadTheme(std::string(TEVLCD_THEMES_SOURCE) + "/" + themeName + ".toml");
  tevcli::History history;
  history.follow(theme);
  history.prime(sensors.past());
  const tevcli::SensorValues values = sensors.read();
  history.add(values);
  // Turned as the theme says, as the dashboard turns it on the panel.
  tevcli::Renderer renderer(theme, 320, 240, theme.rotate.value_or(0));
  return renderer.render(values, history);
}

class ThemePreview : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override { tevcli::ReleaseFonts(); }
};

TEST_P(ThemePreview, DrawsAsItsPreviewShows) {
  tevcli::FixedSensors sensors = tevcli::FixedSensors::FromFile(kDocs + "/preview-values.toml");
  const tevcli::RgbImage drawn = Draw(GetParam(), sensors);
  const tevcli::RgbImage reference = tevcli::PictureAtItsSize(kDocs + "/" + GetParam() + ".png");
  ASSERT_EQ(reference.width, drawn.width);
  ASSERT_EQ(reference.height, drawn.height);
  const Difference d = Compare(drawn, reference);
  EXPECT_TRUE(CloseEnough(d)) << GetParam() << ": mean difference " << d.meanPerChannel
                              << " per channel, " << d.farPixels * 100
                              << "% of pixels far apart; after changing a theme, run "
                                 "scripts/theme-previews.sh";
}

// The tolerance does not hide a wrong number: one degree more is far from
// the preview, in every theme (each shows the CPU temperature).
TEST_P(ThemePreview, ADegreeMoreIsNotCloseEnough) {
  tevcli::FixedSensors preview = tevcli::FixedSensors::FromFile(kDocs + "/preview-values.toml");
  tevcli::SensorValues values = preview.read();
  values.readings["cpu.temp"].number = 48.0;
  tevcli::FixedSensors warmer(values, preview.past());
  const tevcli::RgbImage reference = tevcli::PictureAtItsSize(kDocs + "/" + GetParam() + ".png");
  const Difference d = Compare(Draw(GetParam(), warmer), reference);
  EXPECT_FALSE(CloseEnough(d)) << GetParam() << ": mean difference " << d.meanPerChannel
                               << " per channel, " << d.farPixels * 100 << "% of pixels far apart";
}

INSTANTIATE_TEST_SUITE_P(ShippedThemes, ThemePreview,
                         ::testing::Values("default", "cpu-temperature", "graphs", "portrait",
                                           "system"));

TEST(Renderer, TheCanvasIsScaledToThePanelAndCentred) {
  // A 100 x 100 canvas, red all over, on a 320 x 240 panel: a 240 x 240
  // square in the middle, the theme's background either side.
  const tevcli::Theme theme = tevcli::ParseTheme(R"(
width = 100
height = 100
background = "#0000ff"
[[widget]]
type = "bar"
sensor = "v"
x = 0
y = 0
width = 100
height = 100
color = "#ff0000"
)",
                                                 "square.toml", ".");
  tevcli::SensorValues values;
  values.readings["v"].number = 100;
  tevcli::History history;
  tevcli::Renderer renderer(theme, 320, 240);
  const tevcli::RgbImage& frame = renderer.render(values, history);
  const auto at = [&frame](int x, int y) {
    const std::size_t i = (std::size_t(y) * frame.width + x) * 3;
    return std::vector<int>{frame.pixels[i], frame.pixels[i + 1], frame.pixels[i + 2]};
  };
  const std::vector<int> red{255, 0, 0}, blue{0, 0, 255};
  EXPECT_EQ(at(39, 120), blue);
  EXPECT_EQ(at(40, 0), red);
  EXPECT_EQ(at(279, 239), red);
  EXPECT_EQ(at(280, 120), blue);
  // A missing value draws no bar: the background only.
  values.readings["v"].number.reset();
  EXPECT_EQ(renderer.render(values, history).pixels, [&] {
    tevcli::RgbImage blank(320, 240);
    for (std::size_t i = 0; i < blank.pixels.size(); i += 3) blank.pixels[i + 2] = 255;
    return blank.pixels;
  }());
}

// A portrait canvas on a panel mounted on its side: drawn on 240 x 320
// pixels, at full resolution, and turned onto the 320 x 240 panel, as the
// stored frame shows it.
TEST(Renderer, APortraitCanvasIsTurnedNotShrunk) {
  const std::string fixture = std::string(TEVLCD_TEST_DATA) + "/rotated/portrait";
  const tevcli::Theme theme = tevcli::LoadTheme(fixture + ".toml");
  ASSERT_EQ(theme.rotate, 90);
  tevcli::FixedSensors sensors = tevcli::FixedSensors::FromFile(kDocs + "/preview-values.toml");
  const tevcli::SensorValues values = sensors.read();
  tevcli::History history;
  history.follow(theme);
  history.add(values);
  tevcli::Renderer turned(theme, 320, 240, *theme.rotate);
  const tevcli::RgbImage& frame = turned.render(values, history);
  const tevcli::RgbImage reference = tevcli::PictureAtItsSize(fixture + ".png");
  ASSERT_EQ(reference.width, frame.width);
  ASSERT_EQ(reference.height, frame.height);
  const Difference d = Compare(frame, reference);
  EXPECT_TRUE(CloseEnough(d)) << "mean difference " << d.meanPerChannel << " per channel, "
                              << d.farPixels * 100 << "% of pixels far apart";
  // Every turn is the canvas drawn as it is seen, its pixels moved: the
  // seen picture's top left lands top right after 90 degrees clockwise,
  // bottom right after 180, bottom left after 270.
  for (const int rotate : {0, 90, 180, 270}) {
    const bool quarter = rotate % 180 == 90;
    tevcli::Renderer seenRenderer(theme, quarter ? 240 : 320, quarter ? 320 : 240);
    const tevcli::RgbImage seen = seenRenderer.render(values, history);
    tevcli::Renderer panelRenderer(theme, 320, 240, rotate);
    const tevcli::RgbImage& panel = panelRenderer.render(values, history);
    ASSERT_EQ(panel.width, 320);
    ASSERT_EQ(panel.height, 240);
    int wrong = 0;
    for (int y = 0; y < seen.height; ++y) {
      for (int x = 0; x < seen.width; ++x) {
        const int w = seen.width - 1, h = seen.height - 1;
        const int px = rotate == 0 ? x : rotate == 90 ? h - y : rotate == 180 ? w - x : y;
        const int py = rotate == 0 ? y : rotate == 90 ? x : rotate == 180 ? h - y : w - x;
        for (int c = 0; c < 3; ++c) {
          wrong += seen.pixels[seen.offset(x, y) + c] != panel.pixels[panel.offset(px, py) + c];
        }
      }
    }
    EXPECT_EQ(wrong, 0) << rotate;
  }
}

// Asked before each widget, a give-up ends the frame there: a frame of many
// widgets does not keep a signal waiting until its end.
TEST(Renderer, AFrameIsGivenUpBetweenWidgets) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += "[[widget]]\ntype = \"text\"\ntext = \"a\"\n";
  const tevcli::Theme theme = tevcli::ParseTheme(text, "four.toml", ".");
  tevcli::SensorValues values;
  tevcli::History history;
  tevcli::Renderer renderer(theme, 320, 240);
  int asked = 0;
  EXPECT_NE(renderer.render(values, history, [&asked] { return ++asked > 4; }), nullptr);
  EXPECT_EQ(asked, 4);
  asked = 0;
  EXPECT_EQ(renderer.render(values, history, [&asked] { return ++asked == 2; }), nullptr);
  EXPECT_EQ(asked, 2) << "drawn on after the give-up";
}

using Pixel = std::vector<int>;

Pixel At(const tevcli::RgbImage& frame, int x, int y) {
  const tevcli::Rgb c = frame.at(x, y);
  return {c.r, c.g, c.b};
}

// A widget on a 320 x 240 canvas, as the panel shows it, drawn with each
// of `v` in turn as the value of "v" (a graph's history): the last frame.
tevcli::RgbImage DrawWidget(const std::string& widget, const std::vector<double>& v) {
  const tevcli::Theme theme =
      tevcli::ParseTheme("[[widget]]\n" + widget + "\n", "widget.toml", ".");
  tevcli::History history;
  history.follow(theme);
  tevcli::SensorValues values;
  tevcli::Renderer renderer(theme, 320, 240);
  tevcli::RgbImage frame;
  for (const double value : v) {
    values.readings["v"] = {"v", "", "", value, {}};
    history.add(values);
    frame = renderer.render(values, history);
  }
  return frame;
}

// An sRGB colour part of the way from `a` to `b` in linear light, as the
// standard's curves give it.
Pixel MixedInLinearLight(const Pixel& a, const Pixel& b, double t) {
  const auto linear = [](int c) {
    const double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const auto srgb = [](double l) {
    const double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return int(std::lround(s * 255));
  };
  Pixel mixed;
  for (int i = 0; i < 3; ++i)
    mixed.push_back(srgb(linear(a[i]) + (linear(b[i]) - linear(a[i])) * t));
  return mixed;
}

bool Near(const Pixel& a, const Pixel& b, int within = 1) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(a[i] - b[i]) > within) return false;
  }
  return true;
}

std::string Text(const Pixel& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

const Pixel kGreen{0, 255, 0}, kYellow{255, 204, 0}, kRed{255, 48, 48};
const std::string kThresholds =
    "color = \"#00ff00\"\nthresholds = [[60, \"#ffcc00\"], [80, \"#ff3030\"]]\n";

// Below the first threshold the widget's colour, from each threshold up
// its colour; blended, the way from one to the next in linear light.
TEST(Thresholds, BarRingAndTextTakeTheColourOfTheValue) {
  struct Shape {
    const char* widget;
    int x, y;  // a pixel inside what shows the value
  };
  const Shape shapes[] = {
      {"type = \"bar\"\nsensor = \"v\"\nx = 0\ny = 0\nwidth = 320\nheight = 240\nmax = 100", 2,
       120},
      // The ring's start, at the lower left, on the middle of its band.
      {"type = \"ring\"\nsensor = \"v\"\nx = 160\ny = 120\nradius = 100\nthickness = 20\nmax = 100",
       96, 184},
      // A block the size of the text.
      {"type = \"text\"\ntext = \"\u2588{v:.0f}\"\nsize = 120\nx = 10\ny = 120", 40, 120},
  };
  struct Case {
    double value;
    bool blend;
    Pixel colour;
  };
  const Case cases[] = {
      {59.9, false, kGreen},
      {60, false, kYellow},
      {79.9, false, kYellow},
      {80, false, kRed},
      {99, false, kRed},
      {59.9, true, kGreen},
      {60, true, kYellow},
      {70, true, MixedInLinearLight(kYellow, kRed, 0.5)},
      {75, true, MixedInLinearLight(kYellow, kRed, 0.75)},
      {90, true, kRed},
  };
  for (const Shape& shape : shapes) {
    for (const Case& c : cases) {
      const std::string widget =
          std::string(shape.widget) + "\n" + kThresholds + (c.blend ? "blend = true\n" : "");
      const Pixel drawn = At(DrawWidget(widget, {c.value}), shape.x, shape.y);
      EXPECT_TRUE(Near(drawn, c.colour))
          << shape.widget << "\nvalue " << c.value << (c.blend ? " blended" : "") << ": "
          << Text(drawn) << ", not " << Text(c.colour);
    }
  }
  // A missing value keeps the widget's colour (a text's dash).
  const tevcli::RgbImage missing = DrawWidget(
      "type = \"text\"\ntext = \"\u2588{w}\"\nsensor = \"w\"\nsize = 120\nx = 10\ny = 120\n" +
          kThresholds,
      {90});
  EXPECT_EQ(At(missing, 40, 120), kGreen);
}

// A graph draws each height in the colour of the value there: a line at
// 90 is red, the area under it yellow between 60 and 80 and green below,
// a quarter strong over the black.
TEST(Thresholds, AGraphIsColouredByHeight) {
  const std::string graph =
      "type = \"graph\"\nsensor = \"v\"\nseconds = 2\nx = 0\ny = 0\nwidth = 320\nheight = 200\n"
      "max = 100\n" +
      kThresholds;
  const auto quarter = [](const Pixel& p) {
    return Pixel{int(std::lround(p[0] * 0.25)), int(std::lround(p[1] * 0.25)),
                 int(std::lround(p[2] * 0.25))};
  };
  const tevcli::RgbImage stepped = DrawWidget(graph, {90, 90});
  EXPECT_EQ(At(stepped, 240, 20), kRed) << "the line, at 90";
  EXPECT_TRUE(Near(At(stepped, 240, 30), quarter(kRed))) << Text(At(stepped, 240, 30));      // 85
  EXPECT_TRUE(Near(At(stepped, 240, 60), quarter(kYellow))) << Text(At(stepped, 240, 60));   // 70
  EXPECT_TRUE(Near(At(stepped, 240, 120), quarter(kGreen))) << Text(At(stepped, 240, 120));  // 40
  // Blended: 70 is halfway from yellow to red.
  const tevcli::RgbImage blended = DrawWidget(graph + "blend = true\n", {90, 90});
  EXPECT_TRUE(Near(At(blended, 240, 60), quarter(MixedInLinearLight(kYellow, kRed, 0.5)), 2))
      << Text(At(blended, 240, 60));
  EXPECT_TRUE(Near(At(blended, 240, 120), quarter(kGreen))) << Text(At(blended, 240, 120));
}

// The columns with anything drawn in them, from the first to the last.
std::pair<int, int> InkColumns(const tevcli::RgbImage& frame) {
  int first = frame.width, last = -1;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (At(frame, x, y) != Pixel{0, 0, 0}) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  }
  return {first, last};
}

std::pair<int, int> InkRows(const tevcli::RgbImage& frame) {
  int first = frame.height, last = -1;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (At(frame, x, y) != Pixel{0, 0, 0}) {
        first = std::min(first, y);
        last = std::max(last, y);
      }
    }
  }
  return {first, last};
}

// A text wider than its max_width, or taller than its max_height, shrinks
// to fit, keeping its shape and its anchor; one that fits is drawn as
// without the bound.
TEST(TextFitting, ShrinksToItsBox) {
  const std::string text =
      "type = \"text\"\ntext = \"{v:.0f} MiB\"\nsize = 60\nalign = \"center\"\nx = 160\ny = 120\n";
  const auto [left, right] = InkColumns(DrawWidget(text, {123456}));
  ASSERT_GT(right - left, 200) << "wide enough to be shrunk";
  const tevcli::RgbImage fitted = DrawWidget(text + "max_width = 120\n", {123456});
  const auto [fitLeft, fitRight] = InkColumns(fitted);
  EXPECT_GE(fitLeft, 100);
  EXPECT_LE(fitRight, 220);
  EXPECT_GT(fitRight - fitLeft, 100) << "shrunk no more than it must";
  EXPECT_NEAR((fitLeft + fitRight) / 2.0, 160, 3) << "about its anchor";
  // Shrunk in height with it, as one shape.
  const auto [top, bottom] = InkRows(DrawWidget(text, {123456}));
  const auto [fitTop, fitBottom] = InkRows(fitted);
  EXPECT_NEAR(double(fitBottom - fitTop) / (bottom - top),
              double(fitRight - fitLeft) / (right - left), 0.1);

  const auto [tallTop, tallBottom] = InkRows(DrawWidget(text + "max_height = 30\n", {1}));
  EXPECT_LE(tallBottom - tallTop, 30);
  EXPECT_NEAR((tallTop + tallBottom) / 2.0, 120, 4);

  // A short value after a long one: back at its full size.
  EXPECT_EQ(DrawWidget(text + "max_width = 200\n", {123456, 1}).pixels,
            DrawWidget(text, {1}).pixels);
  EXPECT_EQ(DrawWidget(text + "max_width = 300\nmax_height = 200\n", {1}).pixels,
            DrawWidget(text, {1}).pixels);
}

// A missing value: the text's own placeholder when it has one, else the dash.
TEST(TextFitting, AMissingValueShowsThePlaceholder) {
  const std::string text = "type = \"text\"\ntext = \"{w:.0f}°C\"\nsize = 40\nx = 10\ny = 120\n";
  const auto drawn = [](const std::string& widget) {
    return DrawWidget(widget, {1}).pixels;  // "w" has no value
  };
  EXPECT_EQ(drawn(text + "missing = \"––°C\"\n"),
            drawn("type = \"text\"\ntext = \"––°C\"\nsize = 40\nx = 10\ny = 120\n"));
  EXPECT_EQ(drawn(text), drawn("type = \"text\"\ntext = \"–°C\"\nsize = 40\nx = 10\ny = 120\n"));
}

// No shipped theme spills with three digits where it shows a number: each
// text that shows one has a max_width and stays inside it and the canvas,
// and the ring's temperature stays inside the ring. Each has a placeholder
// for a missing value, so that one looks deliberate.
TEST(ThemeFile, NoShippedThemeSpillsAtThreeDigits) {
  for (const char* name : {"default", "cpu-temperature", "graphs", "portrait", "system"}) {
    const tevcli::Theme theme =
        tevcli::LoadTheme(std::string(TEVLCD_THEMES_SOURCE) + "/" + name + ".toml");
    tevcli::SensorValues values;
    for (const std::string& sensor : theme.sensors()) {
      values.readings[sensor] = {sensor, "", "", 188.8, {}};
    }
    values.localTime.tm_mday = 28;
    values.localTime.tm_wday = 3;
    tevcli::AddClockReadings(values);
    for (const tevcli::Widget& w : theme.widgets) {
      if (std::string(w.kind->name) != "text") continue;
      const tevcli::TextWidget& t = tevcli::PartOf<tevcli::TextWidget>(w);
      const std::vector<std::string> shown = t.text.sensors();
      if (std::all_of(shown.begin(), shown.end(), tevcli::IsClock)) continue;
      ASSERT_GT(t.maxWidth, 0) << name << ": a text with a value has no max_width";
      EXPECT_TRUE(t.missing) << name << ": a text with a value has no missing placeholder";
      tevcli::Theme alone = theme;
      alone.background = {0, 0, 0};
      alone.widgets = {w};
      alone.widgets[0].color = {255, 255, 255};
      tevcli::History history;
      // Unturned, at the canvas's own size: the columns are the canvas's.
      const int width = int(theme.width);
      tevcli::Renderer renderer(alone, width, int(theme.height));
      const tevcli::RgbImage& frame = renderer.render(values, history);
      const auto [left, right] = InkColumns(frame);
      const double start = t.align == tevcli::Align::Left     ? w.x
                           : t.align == tevcli::Align::Centre ? w.x - t.maxWidth / 2
                                                              : w.x - t.maxWidth;
      EXPECT_GE(left, start - 1) << name << ": " << tevcli::Format(t.text, values);
      EXPECT_LE(right, start + t.maxWidth + 1) << name << ": " << tevcli::Format(t.text, values);
      EXPECT_GT(left, 0) << name;
      EXPECT_LT(right, width - 1) << name;
      // The large number of a ring theme stays inside the ring's inner
      // edge: its centre, and its radius less its thickness.
      struct Ring {
        const char* theme;
        double x, y, inner;
      };
      for (const Ring& ring :
           {Ring{"cpu-temperature", 160, 124, 112 - 16}, Ring{"portrait", 120, 136, 88 - 14}}) {
        if (std::string(name) != ring.theme || t.size < 50) continue;
        for (int y = 0; y < frame.height; ++y) {
          for (int x = 0; x < frame.width; ++x) {
            if (At(frame, x, y) == Pixel{0, 0, 0}) continue;
            EXPECT_LT(std::hypot(x + 0.5 - ring.x, y + 0.5 - ring.y), ring.inner)
                << name << ": " << x << ", " << y;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tevdashtest

namespace tevdashtest {
namespace {

// A widget that shows a stale value (a source's last good one, kept
// through failures) is drawn dimmed over what is below it, and a frame
// whose values only went stale is a new frame to send.
TEST(Renderer, AStaleValueIsDrawnDimmed) {
  const tevcli::Theme theme = tevcli::ParseTheme(R"(
background = "#0000ff"
[[widget]]
type = "bar"
sensor = "v"
width = 320
height = 120
color = "#ffffff"
[[widget]]
type = "bar"
sensor = "w"
y = 120
width = 320
height = 120
color = "#ffffff"
)",
                                                 "stale.toml", ".");
  tevcli::SensorValues values;
  values.readings["v"].number = 100;
  values.readings["w"].number = 100;
  tevcli::History history;
  tevcli::Renderer renderer(theme, 320, 240);
  const auto at = [](const tevcli::RgbImage& frame, int x, int y) {
    const std::size_t i = (std::size_t(y) * frame.width + x) * 3;
    return std::vector<int>{frame.pixels[i], frame.pixels[i + 1], frame.pixels[i + 2]};
  };
  const std::string fresh = tevcli::DrawnInputs(theme, values, history);
  EXPECT_EQ(at(renderer.render(values, history), 160, 60), (std::vector<int>{255, 255, 255}));
  values.readings["v"].stale = true;
  EXPECT_NE(tevcli::DrawnInputs(theme, values, history), fresh);
  const tevcli::RgbImage& frame = renderer.render(values, history);
  // 45% of white over 55% of blue; the other widget as it was.
  EXPECT_EQ(at(frame, 160, 60), (std::vector<int>{115, 115, 255}));
  EXPECT_EQ(at(frame, 160, 180), (std::vector<int>{255, 255, 255}));
  tevcli::ReleaseFonts();
}

}  // namespace
}  // namespace tevdashtest
