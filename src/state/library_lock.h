// One lock for the whole library. Every exported function holds it from its
// first statement until it returns, so that calls made from several threads
// at once run one after another over the module-wide tables. A call that
// pauses or waits for a device keeps holding it.
//
// A call made on the thread that holds the lock already (a host's hook on
// the debug output that calls back into the library) would wait for itself
// for ever: it does not take the lock, does nothing, and returns at once
// with its failure result.
#pragma once

#include <atomic>

#include "platform/platform.h"

extern SRWLOCK libraryLock;
// The id of the thread that holds libraryLock; 0 while no thread does. Only
// that thread writes its own id here, so a thread finds its own id only
// while it holds the lock.
extern std::atomic<DWORD> libraryLockOwner;

// Holds the library lock for the scope it is declared in, unless the calling
// thread holds it already; `reentered` says which.
struct LibraryLockHeld {
  LibraryLockHeld() : reentered(libraryLockOwner.load() == GetCurrentThreadId()) {
    if (reentered) return;
    AcquireSRWLockExclusive(&libraryLock);
    libraryLockOwner.store(GetCurrentThreadId());
  }
  ~LibraryLockHeld() {
    if (reentered) return;
    libraryLockOwner.store(0);
    ReleaseSRWLockExclusive(&libraryLock);
  }
  LibraryLockHeld(const LibraryLockHeld&) = delete;
  LibraryLockHeld& operator=(const LibraryLockHeld&) = delete;

  // The call was made from inside another call of the library on this
  // thread: it must return at once, touching nothing.
  const bool reentered;
};
