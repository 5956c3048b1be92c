// The panels' USB identity: the IDs the library counts panels by, the
// simulated world gives its panels and the Linux backend picks the panels'
// devices by. The udev rule (udev/) names them too; a test holds it to these.
#pragma once

#include <cstdint>

constexpr std::uint16_t kPanelVendorId = 0x0B05;
constexpr std::uint16_t kPanelProductId = 0x1988;
