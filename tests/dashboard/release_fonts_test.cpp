// Giving the fonts back while pango's own font thread is still at work.
// Pango hands the matching and the sorting of fonts for a text to a thread
// of its own and waits only for the best match; the sort, held back here,
// is still under way when the dashboard ends and gives the fonts back. The
// process must neither stop nor free what that thread still uses.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "dashboard/history.h"
#include "dashboard/renderer.h"
#include "dashboard/theme.h"

namespace {

std::atomic<bool> holdSorts{false};
std::atomic<int> sortsHeld{0};

}  // namespace

// Taken by pango in place of fontconfig's own: the test binary's symbols
// come first. Holds each sort back while the test says so.
extern "C" FcFontSet* FcFontSetSort(FcConfig* config, FcFontSet** sets, int nsets,
                                    FcPattern* pattern, FcBool trim, FcCharSet** charsets,
                                    FcResult* result) {
  using Sort =
      FcFontSet* (*)(FcConfig*, FcFontSet**, int, FcPattern*, FcBool, FcCharSet**, FcResult*);
  static const auto fontconfigs = reinterpret_cast<Sort>(dlsym(RTLD_NEXT, "FcFontSetSort"));
  if (holdSorts) {
    ++sortsHeld;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return fontconfigs(config, sets, nsets, pattern, trim, charsets, result);
}

namespace tevdashtest {
namespace {

const char* const kTextTheme = R"(
width = 320
height = 240
background = "#000000"
[[widget]]
type = "text"
text = "47°C"
x = 160
y = 120
size = 64
align = "center"
)";

// How many pixels the text lit on the black background.
std::size_t LitPixels() {
  const tevcli::Theme theme = tevcli::ParseTheme(kTextTheme, "text.toml", ".");
  tevcli::History history;
  history.follow(theme);
  tevcli::Renderer renderer(theme, 320, 240);
  const tevcli::RgbImage& frame = renderer.render(tevcli::SensorValues{}, history);
  std::size_t lit = 0;
  for (std::size_t i = 0; i < frame.pixels.size(); i += 3) {
    if (frame.pixels[i] + frame.pixels[i + 1] + frame.pixels[i + 2] > 0) ++lit;
  }
  return lit;
}

TEST(ReleaseFonts, IsSafeWhilePangosFontThreadStillSorts) {
  holdSorts = true;
  const std::size_t lit = LitPixels();
  EXPECT_GT(lit, 500u) << "the text was drawn";
  // The sort is under way (held) on pango's thread when the fonts go back.
  for (int i = 0; i < 500 && sortsHeld == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(sortsHeld, 0) << "pango sorted no fonts on its thread: the test shows nothing";
  tevcli::ReleaseFonts();
  // A renderer after it has fonts again and draws the same.
  holdSorts = false;
  EXPECT_EQ(LitPixels(), lit);
  tevcli::ReleaseFonts();
}

}  // namespace
}  // namespace tevdashtest
