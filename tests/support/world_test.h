// The fixture of the library's tests: an empty simulated world and a freshly
// loaded library for every test, and helpers to read what the world saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_world.h"
#include "support/loaded_library.h"

namespace tevtest {

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.reset();
    library = std::make_unique<LoadedLibrary>();
  }
  void TearDown() override {
    if (library) {
      EXPECT_TRUE(library->unload()) << "the library stayed mapped after dlclose";
    }
    library.reset();
  }

  // A fresh copy of the library, as after the host unloads and loads it again.
  void reload() {
    library.reset();
    library = std::make_unique<LoadedLibrary>();
  }

  // An empty world and a fresh library, as at the start of a test. The old
  // copy is unloaded first, so that its teardown meets the world it used.
  void restart() {
    library.reset();
    sim.reset();
    library = std::make_unique<LoadedLibrary>();
  }

  const TevlcdInternals& in() const { return library->internals(); }

  tevsim::World& sim = tevsim::world();
  std::unique_ptr<LoadedLibrary> library;
};

// The names of the traced operations, in order, of those listed in `only`
// (all of them when empty).
std::vector<std::string> Operations(const std::vector<tevsim::TraceEvent>& trace,
                                    const std::vector<std::string>& only = {});

// What a panel received from position `from` on, in order: "hid:<command
// byte in hex>" for a report, "bulk:<pipe in hex>:<length>" for a transfer.
std::vector<std::string> Arrivals(const tevsim::Panel& panel, std::size_t from = 0);

// The virtual times of the traced calls of one operation.
std::vector<tevsim::Micros> TimesOf(const std::string& operation);

// A 65-byte output report as the library sends it: report ID, command byte,
// then the given bytes from offset 2, zeros after.
std::vector<std::uint8_t> Report(std::uint8_t command, std::vector<std::uint8_t> rest = {});

constexpr tevsim::Micros kMs = 1000;

}  // namespace tevtest
