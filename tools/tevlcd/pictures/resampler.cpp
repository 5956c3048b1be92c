#include "pictures/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pictures/linear_light.h"

namespace tevcli {
namespace {

// Weights are fixed point with this many fraction bits. Linear light takes 15
// bits, so a sum of products stays well inside 32 bits.
constexpr int kWeightBits = 14;
constexpr int kOne = 1 << kWeightBits;
constexpr double kLobes = 3.0;
constexpr double kPi = 3.14159265358979323846;
// The most the ring of source rows takes when rows are mixed down first.
constexpr std::size_t kLargestRing = 16u << 20;

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= kPi;
  return std::sin(x) / x;
}

double Lanczos(double x) { return std::fabs(x) < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0; }

// A sum of weighted values back to linear light; the filter's negative lobes
// can take it a little past either end.
std::int16_t ToLinear(std::int32_t sum) {
  const std::int32_t v = (sum + kOne / 2) >> kWeightBits;
  return static_cast<std::int16_t>(v < 0 ? 0 : v > kLinearMax ? kLinearMax : v);
}

}  // namespace

Resampler::Filter Resampler::MakeFilter(int in, int out) {
  Filter filter;
  const double scale = double(in) / out;
  // Scaling down widens the filter, so that it averages every source pixel.
  const double widen = std::max(scale, 1.0);
  const double support = kLobes * widen;
  filter.taps = int(std::ceil(support)) * 2 + 1;
  filter.first.resize(out);
  filter.count.resize(out);
  filter.weights.assign(std::size_t(out) * filter.taps, 0);
  std::vector<double> w(filter.taps);
  for (int i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * scale;
    const int lo = std::max(0, int(std::floor(centre - support + 0.5)));
    const int hi = std::min(in, int(std::floor(centre + support + 0.5)));
    const int n = std::min(hi - lo, filter.taps);
    double total = 0.0;
    for (int k = 0; k < n; ++k) {
      w[k] = Lanczos((lo + k + 0.5 - centre) / widen);
      total += w[k];
    }
    std::int16_t* fixed = filter.weights.data() + std::size_t(i) * filter.taps;
    int sum = 0;
    int largest = 0;
    for (int k = 0; k < n; ++k) {
      fixed[k] = static_cast<std::int16_t>(std::lround(w[k] / total * kOne));
      sum += fixed[k];
      if (fixed[k] > fixed[largest]) largest = k;
    }
    // What rounding lost goes to the largest weight: a flat area stays flat.
    fixed[largest] = static_cast<std::int16_t>(fixed[largest] + kOne - sum);
    filter.first[i] = lo;
    filter.count[i] = n;
  }
  return filter;
}

Resampler::Resampler(Region region, int outWidth, int outHeight)
    : region_(region),
      outWidth_(outWidth),
      outHeight_(outHeight),
      copy_(region.width == outWidth && region.height == outHeight),
      acrossFirst_(outHeight > region.height),
      out_(outWidth, outHeight) {
  if (copy_) return;
  across_ = MakeFilter(region.width, outWidth);
  down_ = MakeFilter(region.height, outHeight);
  for (int i = 0; i < outHeight; ++i) ringRows_ = std::max(ringRows_, down_.count[i]);
  const std::size_t sourceValues = std::size_t(region.width) * 3;
  const std::size_t outValues = std::size_t(outWidth) * 3;
  // Scaled down so far that the source rows one output row spans would take
  // more than kLargestRing, the rows are mixed across first too: the ring
  // then holds them at the output's width (a 7000 x 7000 picture made 10 x
  // 10 would otherwise hold 4,201 of its rows, 176 MB).
  if (std::size_t(ringRows_) * sourceValues * sizeof(std::int16_t) > kLargestRing) {
    acrossFirst_ = true;
  }
  ringValues_ = acrossFirst_ ? outValues : sourceValues;
  ring_.resize(std::size_t(ringRows_) * ringValues_);
  sums_.resize(ringValues_);
  mixed_.resize(ringValues_);
  if (acrossFirst_) {
    linear_.resize(sourceValues);
  } else {
    acrossRow_.resize(outValues);
  }
}

void Resampler::push(const std::uint8_t* rgb) {
  const int y = row_++ - region_.y;
  if (y < 0 || y >= region_.height) return;
  const std::uint8_t* source = rgb + std::size_t(region_.x) * 3;
  if (copy_) {
    std::memcpy(out_.pixels.data() + out_.offset(0, y), source, std::size_t(outWidth_) * 3);
    return;
  }
  const std::int16_t* toLinear = SrgbToLinear();
  std::int16_t* slot = ring_.data() + std::size_t(y % ringRows_) * ringValues_;
  std::int16_t* linear = acrossFirst_ ? linear_.data() : slot;
  const std::size_t n = std::size_t(region_.width) * 3;
  for (std::size_t i = 0; i < n; ++i) linear[i] = toLinear[source[i]];
  if (acrossFirst_) across(linear, slot);
  // Each output row is made as soon as its last source row is in.
  while (nextOut_ < outHeight_ && down_.first[nextOut_] + down_.count[nextOut_] - 1 <= y) {
    makeRow(nextOut_++);
  }
}

void Resampler::makeRow(int outRow) {
  down(outRow);
  const std::int16_t* linear = mixed_.data();
  if (!acrossFirst_) {
    across(mixed_.data(), acrossRow_.data());
    linear = acrossRow_.data();
  }
  const std::uint8_t* toSrgb = LinearToSrgb();
  std::uint8_t* out = out_.pixels.data() + out_.offset(0, outRow);
  for (std::size_t i = 0, n = std::size_t(outWidth_) * 3; i < n; ++i) out[i] = toSrgb[linear[i]];
}

void Resampler::down(int outRow) {
  const std::int16_t* w = down_.weights.data() + std::size_t(outRow) * down_.taps;
  const int first = down_.first[outRow];
  const std::size_t n = ringValues_;
  std::int32_t* sums = sums_.data();
  std::fill(sums_.begin(), sums_.end(), 0);
  for (int k = 0; k < down_.count[outRow]; ++k) {
    const std::int16_t* row = ring_.data() + std::size_t((first + k) % ringRows_) * n;
    const std::int16_t weight = w[k];
    // 16 x 16 -> 32-bit multiplies, which SSE2 and NEON do eight at a time.
    for (std::size_t i = 0; i < n; ++i) sums[i] += std::int32_t(weight) * std::int32_t(row[i]);
  }
  std::int16_t* mixed = mixed_.data();
  for (std::size_t i = 0; i < n; ++i) mixed[i] = ToLinear(sums[i]);
}

void Resampler::across(const std::int16_t* in, std::int16_t* out) const {
  const int taps = across_.taps;
  for (int x = 0; x < outWidth_; ++x) {
    const std::int16_t* w = across_.weights.data() + std::size_t(x) * taps;
    const std::int16_t* s = in + std::size_t(across_.first[x]) * 3;
    std::int32_t r = 0, g = 0, b = 0;
    for (int k = 0, count = across_.count[x]; k < count; ++k, s += 3) {
      r += w[k] * s[0];
      g += w[k] * s[1];
      b += w[k] * s[2];
    }
    out[x * 3] = ToLinear(r);
    out[x * 3 + 1] = ToLinear(g);
    out[x * 3 + 2] = ToLinear(b);
  }
}

RgbImage Resampler::finish() { return std::move(out_); }

}  // namespace tevcli
