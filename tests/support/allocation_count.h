// Allocations made in this process, counted through its own malloc, which
// the libraries it loads bind to as well: C and C++ allocations alike, on
// every thread. A program that links this file must export its symbols
// (ENABLE_EXPORTS), so that a library it loads takes this malloc.
#pragma once

namespace tevalloc {

// False in a build with a sanitizer, which brings its own malloc.
bool CountsAllocations();

// Counting starts with the program and never stops.
long AllocationsSoFar();

// Allocations made while `ignored` returns true are not counted: the
// simulated world's own, for one. `ignored` must not allocate.
void IgnoreAllocationsWhile(bool (*ignored)());

}  // namespace tevalloc
