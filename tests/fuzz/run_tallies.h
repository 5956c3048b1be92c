// How often the run met what the fuzzer is meant to reach: each result of
// each stream function, and worlds by their number of panels. Written to
// stderr at exit, so that a run shows what it reached.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream_results.h"

namespace tevfuzz {

void TallyStreamResult(StreamCall call, std::int32_t result);  // a result from 0 to 6
void TallyWorld(std::size_t panels);
void PrintTallies();

}  // namespace tevfuzz
