// Animated GIFs for the tests, written with giflib: one global palette of the
// frames' colours, every frame the whole screen.
#pragma once

#include <string>
#include <vector>

#include "cli_test.h"

namespace tevclitest {

struct GifFrame {
  Picture picture;  // all frames the same size, 256 colours at most between them
  int delayCentiseconds = 0;
};

// Throws std::runtime_error when the frames do not fit the format or the
// file cannot be written.
void WriteGif(const std::string& path, const std::vector<GifFrame>& frames);

}  // namespace tevclitest
