// Every report and transfer of a simulated run as a hex dump, in time order.
#pragma once

#include <ostream>
#include <vector>

#include "simulation/usb_traffic.h"

namespace tevcli {

// Sixteen bytes a line with their offset and printable characters; a run of
// lines equal to the one before is shown as one "*" line, so that a frame of
// one colour takes a few lines instead of thousands.
void PrintHexTrace(const std::vector<UsbEvent>& traffic, std::ostream& out);

}  // namespace tevcli
