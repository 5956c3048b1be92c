// Allocations made in this process, counted through its own malloc, which
// the library it loads binds to as well: C and C++ allocations alike, on
// every thread, libusb's included.
#pragma once

namespace tevrealstack {

// False in a build with a sanitizer, which brings its own malloc.
bool CountsAllocations();

// Counting starts with the program and never stops.
long AllocationsSoFar();

}  // namespace tevrealstack
