// A global allocator for this test program that can make the library's own
// allocations fail: the n-th allocation requested from code of the loaded
// library, counted from arming, fails (operator new throws, the nothrow form
// returns null). Allocations from anywhere else, the simulated world and the
// test itself included, always succeed.
#pragma once

namespace tevtest {

// `anyAddressInLibrary` identifies the library by an address inside it.
void ArmAllocationFailure(const void* anyAddressInLibrary, long nth);
void DisarmAllocationFailure();
// How many library allocations were seen while armed.
long LibraryAllocationsSeen();

}  // namespace tevtest
