// Each shipped theme drawn with the fixed values and time of its preview,
// compared with the preview picture in docs/themes (drawn by the tool on a
// simulated panel): the README shows what the dashboard draws.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dashboard/drawn_inputs.h"
#include "dashboard/history.h"
#include "dashboard/renderer.h"
#include "dashboard/theme.h"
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
  tevcli::Renderer renderer(theme, 320, 240);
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
                         ::testing::Values("default", "cpu-temperature", "graphs"));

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
