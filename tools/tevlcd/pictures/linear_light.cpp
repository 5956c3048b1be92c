/*
 * Computes the sRGB transfer curve once in each direction and hands out pointers to the resulting
 * tables. Each table is a function-local static, so it is built on the first call, even when
 * several threads arrive together, and is only read afterwards.
 */
#include "pictures/linear_light.h"

#include <array>
#include <cmath>

namespace tevcli {
namespace {

double Decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double Encode(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

}  // namespace

const std::int16_t* SrgbToLinear() {
  static const std::array<std::int16_t, 256> table = [] {
    std::array<std::int16_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = std::int16_t(std::lround(Decode(i / 255.0) * kLinearMax));
    return t;
  }();
  return table.data();
}

const std::uint8_t* LinearToSrgb() {
  static const std::array<std::uint8_t, kLinearMax + 1> table = [] {
    std::array<std::uint8_t, kLinearMax + 1> t{};
    // The bound is inclusive because kLinearMax is itself an index, giving 255.
    for (int i = 0; i <= kLinearMax; ++i) {
      t[i] = std::uint8_t(std::lround(Encode(double(i) / kLinearMax) * 255));
    }
    return t;
  }();
  return table.data();
}

}  // namespace tevcli
