// What the system itself lists, asked through SetupAPI and independent of
// the library: the present HID interfaces that carry the panel's IDs.
#pragma once

#include <cstdint>

// The number of present HID interfaces whose path names vendor `vendorId`
// and product `productId`.
int CountSystemHidInterfaces(std::uint16_t vendorId, std::uint16_t productId);

// Waits until CountSystemHidInterfaces gives `wanted`, looking every 100 ms
// for at most `limitMs`. True when it did.
bool WaitForSystemHidInterfaces(std::uint16_t vendorId, std::uint16_t productId, int wanted,
                                int limitMs);
