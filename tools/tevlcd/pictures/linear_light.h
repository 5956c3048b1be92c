// Tables between sRGB's 8-bit values and 16-bit linear light.
#pragma once

#include <cstdint>

namespace tevcli {

const std::uint16_t* SrgbToLinear();  // 256 entries
const std::uint8_t* LinearToSrgb();   // 65536 entries

}  // namespace tevcli
