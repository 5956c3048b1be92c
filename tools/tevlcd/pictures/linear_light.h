// Tables between sRGB's 8-bit values and linear light in 15 bits (0 to
// 32767): small enough that a weight times a value fits 16-bit SIMD
// multiplies, fine enough that the darkest sRGB steps stay apart (sRGB 1 is
// linear 10).
#pragma once

#include <cstdint>

namespace tevcli {

constexpr int kLinearMax = 32767;

const std::int16_t* SrgbToLinear();  // 256 entries
const std::uint8_t* LinearToSrgb();  // kLinearMax + 1 entries

}  // namespace tevcli
