// What passed between the host and the panels, in the terms of the USB bus:
// HID output and input reports over the HID interface's interrupt endpoints,
// frames over the WinUSB interface's bulk OUT pipe.
#pragma once

#include <cstdint>
#include <vector>

namespace tevcli {

// The HID interface's interrupt endpoints of the simulated panels.
constexpr std::uint8_t kHidOutEndpoint = 0x02;
constexpr std::uint8_t kHidInEndpoint = 0x81;

struct UsbEvent {
  enum class Kind { HidOut, HidIn, BulkOut } kind;
  int panel = 0;
  std::uint64_t atMicros = 0;  // virtual time
  std::uint8_t endpoint = 0;   // with the direction bit, as on the bus
  std::vector<std::uint8_t> bytes;
};

}  // namespace tevcli
