/*
 * Counts stream results and world sizes in arrays that last for the whole run and are never reset,
 * then prints them.
 */
#include "run_tallies.h"

#include <array>
#include <cstdio>
#include <string>

namespace tevfuzz {
namespace {

constexpr std::size_t kResults = 7;
// Indexed by result code, so the order must follow the codes.
const char* const kResultNames[kResults] = {
    "ok", "no such panel", "not open", "device gone", "timeout", "bad argument", "transfer failed"};
constexpr std::size_t kTableSize = 50;

// One row for each StreamCall, in enumerator order.
std::array<std::array<unsigned long long, kResults>, 3> results{};
// Worlds with no panel, up to the tables' size, and past it.
std::array<unsigned long long, 3> worlds{};

}  // namespace

// Indexes without a range check; CheckStreamResult turns away other values first.
void TallyStreamResult(StreamCall call, std::int32_t result) {
  ++results[static_cast<std::size_t>(call)][static_cast<std::size_t>(result)];
}

// 0 panels go to slot 0, 50 to slot 1, 51 to slot 2.
void TallyWorld(std::size_t panels) { ++worlds[panels == 0 ? 0 : panels <= kTableSize ? 1 : 2]; }

void PrintTallies() {
  for (std::size_t call = 0; call < results.size(); ++call) {
    std::string line = StreamCallName(static_cast<StreamCall>(call)) + " results:";
    for (std::size_t r = 0; r < kResults; ++r) {
      line += std::string(r == 0 ? " " : ", ") + kResultNames[r] + " " +
              std::to_string(results[call][r]);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fprintf(stderr, "worlds: %llu with no panel, %llu with 1 to 50 panels, %llu with more\n",
               worlds[0], worlds[1], worlds[2]);
}

}  // namespace tevfuzz
