// The fixture of the simulated platform's tests: an empty world for every
// test, and the platform calls a test needs most, made as the library makes
// them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_world.h"

namespace simtest {

constexpr tevsim::Micros kMs = 1000;

const GUID kWinUsbClass = {
    0x6DE38B4B, 0x569D, 0x47F4, {0x83, 0x0E, 0x6E, 0x84, 0xB6, 0x5F, 0x0B, 0x50}};

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { sim.reset(); }
  void TearDown() override { sim.reset(); }

  HANDLE Open(const std::wstring& path, DWORD flags = FILE_FLAG_OVERLAPPED);
  HANDLE OpenHid(int panel, DWORD flags = FILE_FLAG_OVERLAPPED) {
    return Open(sim.panel(panel).config.hidPath, flags);
  }
  HANDLE OpenWinUsb(int panel) {
    return Open(sim.panel(panel).config.winusbPath, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED);
  }
  HANDLE Event() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  HDEVINFO HidSet();

  // Every misuse entry, for a failure message.
  std::string Misuse() const;

  tevsim::World& sim = tevsim::world();
};

// A 65-byte output report: report ID 0xEC and the command byte.
tevsim::Report Command(std::uint8_t command);

// The path of every interface of `set`, element by element, each read with
// the two-call detail query.
std::vector<std::wstring> PathsOf(HDEVINFO set, const GUID& interfaceClass);

}  // namespace simtest
