// Scaling in linear light with a Lanczos filter (three lobes), in fixed point
// and one source row at a time: a picture of any height is scaled holding only
// the few rows that the filter spans, and the caller never needs it whole.
// Rows are mixed down first, across the whole row (a loop the compiler turns
// into SIMD), then each of the few output rows is mixed across; a picture
// scaled up in height is mixed across first, so that no source row is mixed
// across more than once, and so is one scaled down so far that the rows the
// filter spans would take megabytes.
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

  void makeRow(int outRow);
  // The ring's rows for `outRow` mixed into mixed_.
  void down(int outRow);
  // One row of region-width linear light mixed into outWidth_ pixels.
  void across(const std::int16_t* in, std::int16_t* out) const;

  Region region_;
  int outWidth_;
  int outHeight_;
  bool copy_;
  bool acrossFirst_;
  Filter across_;
  Filter down_;
  int row_ = 0;      // the source rows pushed so far
  int nextOut_ = 0;  // the next output row to make
  // The last source rows in linear light, mixed across already when
  // acrossFirst_; ringValues_ values each.
  std::vector<std::int16_t> ring_;
  int ringRows_ = 0;
  std::size_t ringValues_ = 0;
  std::vector<std::int32_t> sums_;
  std::vector<std::int16_t> mixed_;      // one output row's source rows mixed down
  std::vector<std::int16_t> linear_;     // acrossFirst_: a source row in linear light
  std::vector<std::int16_t> acrossRow_;  // otherwise: the output row mixed across
  RgbImage out_;
};

}  // namespace tevcli
