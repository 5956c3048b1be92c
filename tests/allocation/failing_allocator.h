// A global allocator for this test program that can make the library's own
// allocations fail: the n-th allocation made on the library's behalf, counted
// from arming, fails (operator new throws, the nothrow form returns null).
// On the library's behalf means asked for by code of the loaded library, or
// by the C++ runtime while code of the library called it (the copies a
// std::string or std::wstring makes inside the runtime). Allocations from
// anywhere else, the simulated world and the test itself included, always
// succeed.
#pragma once

namespace tevtest {

// `anyAddressInLibrary` identifies the library by an address inside it.
// With `nth` 0 nothing fails: the allocations are only counted.
void ArmAllocationFailure(const void* anyAddressInLibrary, long nth);
void DisarmAllocationFailure();
// How many allocations on the library's behalf were seen while armed, and
// how many of those the C++ runtime asked for.
long LibraryAllocationsSeen();
long RuntimeAllocationsSeen();

}  // namespace tevtest
