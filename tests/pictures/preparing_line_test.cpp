// What play says on standard error while its first frames are still being
// made: a line that updates in place on a terminal, and at most one line a
// second into a file or a pipe.
#include <gtest/gtest.h>

#include <sstream>

#include "playback/preparing_line.h"

namespace {

TEST(PreparingLine, OnATerminalTheLineUpdatesInPlaceAndEndsOnce) {
  std::ostringstream out;
  {
    tevcli::PreparingLine line(out, true);
    const auto told = line.callback();
    told(0, 40);
    told(3, 40);
    line.end();
    line.end();  // a second end adds nothing
  }
  EXPECT_EQ(out.str(), "\rpreparing frames: 0 of 40 made\rpreparing frames: 3 of 40 made\n");
}

TEST(PreparingLine, IntoAFileAtMostOneLineASecond) {
  std::ostringstream out;
  {
    tevcli::PreparingLine line(out, false);
    const auto told = line.callback();
    told(0, 40);
    told(1, 40);  // within the second: not written
  }
  EXPECT_EQ(out.str(), "preparing frames: 0 of 40 made\n");
}

TEST(PreparingLine, NothingWhenPlayNeverWaited) {
  std::ostringstream out;
  { tevcli::PreparingLine line(out, true); }
  EXPECT_EQ(out.str(), "");
}

}  // namespace
