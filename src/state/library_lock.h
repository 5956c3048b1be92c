// One lock for the whole library. Every exported function holds it from its
// first statement until it returns, so that calls made from several threads
// at once run one after another over the module-wide tables. A call that
// pauses or waits for a device keeps holding it.
#pragma once

#include "platform/platform.h"

extern SRWLOCK libraryLock;

// Holds the library lock for the scope it is declared in.
struct LibraryLockHeld {
  LibraryLockHeld() { AcquireSRWLockExclusive(&libraryLock); }
  ~LibraryLockHeld() { ReleaseSRWLockExclusive(&libraryLock); }
  LibraryLockHeld(const LibraryLockHeld&) = delete;
  LibraryLockHeld& operator=(const LibraryLockHeld&) = delete;
};
