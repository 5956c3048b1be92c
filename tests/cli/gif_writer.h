// Animated GIFs for the tests, written without compression: a few colours,
// every pixel one LZW code, the code table cleared before it grows.
#pragma once

#include <string>
#include <vector>

#include "cli_test.h"

namespace tevclitest {

struct GifFrame {
  Picture picture;  // all frames the same size, 128 colours at most between them
  int delayCentiseconds = 0;
};

// Throws std::runtime_error when the frames do not fit the format or the
// file cannot be written.
void WriteGif(const std::string& path, const std::vector<GifFrame>& frames);

}  // namespace tevclitest
