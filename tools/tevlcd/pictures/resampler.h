// Scaling in linear light with a Lanczos filter (three lobes), in fixed point
// and one source row at a time: a picture of any height is scaled holding only
// the few rows that the filter spans, and the caller never needs it whole.
// Rows are mixed down first, across the whole row (a loop the compiler turns
// into SIMD), then each of the few output rows is mixed across.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/rgb_image.h"

namespace tevcli {

struct Region {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class Resampler {
 public:
  // Makes `outWidth` x `outHeight` of the part `region` of the rows pushed.
  // Without scaling the pixels are copied unchanged.
  Resampler(Region region, int outWidth, int outHeight);

  // The next source row of RGB pixels, at least region.x + region.width of
  // them. Rows outside the region are skipped.
  void push(const std::uint8_t* rgb);
  // The picture, once every row of the region is pushed.
  RgbImage finish();

 private:
  // For one axis: where each output pixel's window starts, and its weights
  // (taps of them, zeros past the window), which sum exactly to 1.
  struct Filter {
    int taps = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::int16_t> weights;
  };
  static Filter MakeFilter(int in, int out);

  void down(int outRow);
  void across(int outRow);

  Region region_;
  int outWidth_;
  int outHeight_;
  bool copy_;
  Filter across_;
  Filter down_;
  int row_ = 0;                     // the source rows pushed so far
  int nextOut_ = 0;                 // the next output row to make
  std::vector<std::int16_t> ring_;  // the last source rows, in linear light
  int ringRows_ = 0;
  std::vector<std::int32_t> sums_;
  std::vector<std::int16_t> mixed_;  // one output row's source rows mixed down
  RgbImage out_;
};

}  // namespace tevcli
