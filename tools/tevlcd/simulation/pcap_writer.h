// The simulated traffic as a packet capture in the Linux usbmon format
// (link type 220, 64-byte headers) that Wireshark and tshark open.
#pragma once

#include <string>
#include <vector>

#include "simulation/usb_traffic.h"

namespace tevcli {

// A submission and a completion record a report or transfer, as a kernel
// capture has them, stamped with its virtual time. Throws ToolError when the file cannot be
// written.
void WritePcap(const std::vector<UsbEvent>& traffic, const std::string& path);

}  // namespace tevcli
