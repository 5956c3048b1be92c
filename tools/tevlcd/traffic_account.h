// A short account of the simulated traffic: per panel the HID reports each
// way and the frames, with their bytes, and the virtual time the run took.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "usb_traffic.h"

namespace tevcli {

void PrintTrafficAccount(const std::vector<UsbEvent>& traffic, int panelCount,
                         std::uint64_t virtualMicros, std::ostream& out);

}  // namespace tevcli
