// Every report and transfer of a simulated run as a hex dump, in time order.
#pragma once

#include <ostream>
#include <vector>

#include "simulation/usb_traffic.h"

namespace tevcli {

// Sixteen bytes a line with their offset and printable characters; a run of
// lines equal to the one before is shown as one "*" line. Unless
// `fullFrames`, a bulk frame shows only its first 32 and last 16 bytes and a
// hash of all of them (FNV-1a, 64 bits), so that a play of many frames
// stays readable; HID reports are always shown whole.
void PrintHexTrace(const std::vector<UsbEvent>& traffic, bool fullFrames, std::ostream& out);

}  // namespace tevcli
