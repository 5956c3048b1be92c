// The device world an input describes: a few panels or more than the
// library's tables hold, other HID devices, the listing of the WinUSB
// interfaces, and firmware version texts with bytes of every kind.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "platform/sim/sim_world.h"

namespace tevfuzz {

// What the world was built from, for the expectations that depend on it.
struct FuzzedWorld {
  std::vector<tevsim::HidDeviceConfig> others;  // added after the panels, in this order
  bool winusbListingSet = false;
  std::vector<int> winusbListing;  // panel ids, when set
};

FuzzedWorld BuildWorld(FuzzedDataProvider& in, tevsim::World& world);

// The world in one line, for the report of a finding.
std::string DescribeWorld(const tevsim::World& world, const FuzzedWorld& built);

// The panels the library must number, in order, when no platform call
// fails: a panel id per device index, or -1 for a device that carries the
// panel's IDs but is not a panel. At most as many as the tables hold.
std::vector<int> ExpectedIndices(const tevsim::World& world, const FuzzedWorld& built);

// Whether some device that is not a panel carries the panel's IDs and would
// be counted as one.
bool OthersCount(const FuzzedWorld& built);

// Whether the panel can take a frame at all: its WinUSB interface is listed
// and has an OUT pipe.
bool TakesFrames(const tevsim::World& world, const FuzzedWorld& built, int panelId);

}  // namespace tevfuzz
