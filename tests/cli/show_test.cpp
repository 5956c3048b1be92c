// `show`: a picture of four coloured quadrants, sent in every fit and
// rotation, must appear on the simulated panel with each quadrant where it
// belongs and the background around it.
#include <cctype>
#include <sstream>

#include "cli_test.h"

namespace tevclitest {
namespace {

const Rgb kTopLeft{220, 30, 30};
const Rgb kTopRight{30, 200, 60};
const Rgb kBottomLeft{40, 60, 230};
const Rgb kBottomRight{240, 240, 40};
const Rgb kBlack{0, 0, 0};
const Rgb kSlate{0x40, 0x60, 0x80};

// Lengths in terms of the panel's width W and height H, separated by spaces:
// "0", "W", "2H", "W/4".
std::vector<int> Lengths(const std::string& text, const PanelSize& panel) {
  std::vector<int> lengths;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (word == "0") {
      lengths.push_back(0);
      continue;
    }
    std::size_t at = 0;
    const int times = std::isdigit(static_cast<unsigned char>(word[0])) ? std::stoi(word, &at) : 1;
    const int base = word[at] == 'W' ? panel.width : panel.height;
    const std::size_t slash = word.find('/');
    lengths.push_back(base * times /
                      (slash == std::string::npos ? 1 : std::stoi(word.substr(slash + 1))));
  }
  return lengths;
}

struct ShowCase {
  const char* name;
  const char* format;  // of the file sent
  std::vector<std::string> options;
  // The picture sent: width, height, and where its quadrants meet.
  const char* source;
  // Where it lands on the panel: left, top, width, height, and where its
  // quadrants meet there, from its own top left.
  const char* placed;
  // The source quadrants (A top left, B top right, C bottom left, D bottom
  // right) as they appear there, in the same order.
  const char* quadrants;
  bool resampled;
  Rgb background = kBlack;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const ShowCase kCases[] = {
    {"contain_unscaled_on_chosen_background", "png", {"--background", "#406080"},
     "W/2 H W/4 H/2", "W/4 0 W/2 H W/4 H/2", "ABCD", false, kSlate},
    {"contain_rotated_90_clockwise", "bmp", {"--rotate", "90"},
     "H W/2 H/2 W/4", "W/4 0 W/2 H W/4 H/2", "CADB", false},
    {"contain_rotated_180", "tga", {"--rotate", "180", "--fit", "contain"},
     "W/2 H W/4 H/2", "W/4 0 W/2 H W/4 H/2", "DCBA", false},
    {"contain_rotated_270", "png", {"--rotate", "270"},
     "H W/2 H/2 W/4", "W/4 0 W/2 H W/4 H/2", "BDAC", false},
    {"contain_wide_picture_between_bars", "png", {},
     "W H/2 W/2 H/4", "0 H/4 W H/2 W/2 H/4", "ABCD", false},
    {"contain_scaled_up", "jpg", {},
     "W/4 H/2 W/8 H/4", "W/4 0 W/2 H W/4 H/2", "ABCD", true},
    // Only the middle of the tall picture, all below its split, is kept.
    {"cover_crops_about_the_centre", "png", {"--fit", "cover"},
     "W 2H W/2 H/2", "0 0 W H W/2 0", "ABCD", false},
    // Only the middle of the wide picture, all right of its split, is kept.
    {"cover_scaled_up", "png", {"--fit", "COVER"},
     "W/2 H/4 W/8 H/8", "0 0 W H 0 H/2", "ABCD", true},
    {"stretch_fills_the_panel", "png", {"--fit", "stretch"},
     "W/2 H/4 W/4 H/8", "0 0 W H W/2 H/2", "ABCD", true},
    {"stretch_rotated_90", "png", {"--fit", "stretch", "--rotate", "90"},
     "W/2 H/4 W/4 H/8", "0 0 W H W/2 H/2", "CADB", true},
};
// clang-format on

Rgb Quadrant(char letter) {
  switch (letter) {
    case 'A':
      return kTopLeft;
    case 'B':
      return kTopRight;
    case 'C':
      return kBottomLeft;
    default:
      return kBottomRight;
  }
}

class ShowTest : public CliTest, public ::testing::WithParamInterface<ShowCase> {};

Picture Quadrants(int w, int h, int splitX, int splitY) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      p.set(x, y,
            y < splitY ? (x < splitX ? kTopLeft : kTopRight)
                       : (x < splitX ? kBottomLeft : kBottomRight));
    }
  }
  return p;
}

// Whether pixel `i` lies within `margin` pixels of the boundary before `split`.
bool NearSplit(int i, int split, int margin) {
  return std::abs(2 * i + 1 - 2 * split) < 2 * margin;
}

TEST_P(ShowTest, PanelShowsThePictureWhereItBelongs) {
  const ShowCase& c = GetParam();
  const PanelSize& panel = SimulatedPanelSize();
  const std::string file = path(std::string("picture.") + c.format);
  const std::vector<int> source = Lengths(c.source, panel);
  const std::vector<int> placed = Lengths(c.placed, panel);
  ASSERT_EQ(source.size(), 4u);
  ASSERT_EQ(placed.size(), 6u);
  WritePicture(file, Quadrants(source[0], source[1], source[2], source[3]), c.format);

  std::vector<std::string> args = {"--simulate", "1", "show", file};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ProcessResult result = run(args);
  ASSERT_EQ(result.status, 0) << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown) << Said(result);
  ASSERT_EQ(shown->width, panel.width);
  ASSERT_EQ(shown->height, panel.height);

  const bool lossy = std::string(c.format) == "jpg";
  const int tolerance = lossy ? 16 : c.resampled ? 3 : 0;
  // Resampling filters ring for three source pixels either side of an edge,
  // which a picture scaled up spreads over several panel pixels each.
  const int margin = lossy ? 8 : c.resampled ? 16 : 0;
  const int left = placed[0], top = placed[1];
  const int right = left + placed[2], bottom = top + placed[3];
  const int splitX = placed[4], splitY = placed[5];
  std::ostringstream wrong;
  int wrongCount = 0;
  for (int y = 0; y < panel.height; ++y) {
    for (int x = 0; x < panel.width; ++x) {
      Rgb expected = c.background;
      int allowed = 0;
      if (x >= left && x < right && y >= top && y < bottom) {
        const int rx = x - left, ry = y - top;
        if (NearSplit(rx, splitX, margin) || NearSplit(ry, splitY, margin)) continue;
        expected = Quadrant(c.quadrants[(ry < splitY ? 0 : 2) + (rx < splitX ? 0 : 1)]);
        allowed = tolerance;
      }
      if (!Near(shown->at(x, y), expected, allowed) && wrongCount++ < 5) {
        wrong << " (" << x << "," << y << ") is " << ::testing::PrintToString(shown->at(x, y))
              << " not " << ::testing::PrintToString(expected) << ";";
      }
    }
  }
  EXPECT_EQ(wrongCount, 0) << "pixels off:" << wrong.str();
}

INSTANTIATE_TEST_SUITE_P(FitsAndRotations, ShowTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Transparent parts of a picture are laid over the background colour.
TEST_F(CliTest, ShowLaysTransparencyOverTheBackground) {
  const PanelSize& panel = SimulatedPanelSize();
  std::vector<std::uint8_t> rgba(std::size_t(panel.width) * panel.height * 4, 0);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 255;  // red, fully transparent
  WriteRgbaPng(path("clear.png"), panel.width, panel.height, rgba);
  const ProcessResult result =
      run({"--simulate", "1", "show", path("clear.png"), "--background", "#406080"});
  ASSERT_EQ(result.status, 0) << Said(result);
  const std::optional<Picture> shown = panelPicture(0);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->at(0, 0), kSlate);
  EXPECT_EQ(shown->at(panel.width / 2, panel.height / 2), kSlate);
}

}  // namespace
}  // namespace tevclitest
