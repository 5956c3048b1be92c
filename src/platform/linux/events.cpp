#include "platform/linux/events.h"

#include <new>

#include "platform/linux/clock.h"
#include "platform/linux/handle_table.h"
#include "platform/linux/pending_io.h"
#include "platform/linux/windows_errors.h"

namespace {

Event* EventOf(HANDLE handle) { return static_cast<Event*>(FindHandle(handle, HandleKind::Event)); }

}  // namespace

void SignalEvent(HANDLE handle) {
  if (Event* event = EventOf(handle)) event->signalled = true;
}

void ClearEvent(HANDLE handle) {
  if (Event* event = EventOf(handle)) event->signalled = false;
}

void CloseEvent(HANDLE handle, Event* event) {
  RemoveHandle(handle);
  delete event;
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                           LPCWSTR name) {
  // Named events are shared between processes on Windows; none is needed here.
  if (name != nullptr) {
    FailWith(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  Event* event = new (std::nothrow) Event{manualReset != FALSE, initialState != FALSE};
  HANDLE handle = event != nullptr ? AddHandle(HandleKind::Event, event) : nullptr;
  if (handle == nullptr) {
    delete event;
    FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  return handle;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (EventOf(handle) == nullptr) {
    FailWith(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  const Deadline deadline = DeadlineAfter(milliseconds);
  for (bool stepped = false;; stepped = true) {
    Event* event = EventOf(handle);
    if (event->signalled) {
      if (!event->manualReset) event->signalled = false;
      return WAIT_OBJECT_0;
    }
    PendingIo* io = PendingIoSignalling(handle);
    if (io == nullptr) {
      // Nothing can signal the event any more: an endless wait would hang.
      if (milliseconds == INFINITE) {
        FailWith(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
      }
      SleepUntil(deadline);
      return WAIT_TIMEOUT;
    }
    // What is there already counts even for a wait of 0 ms: one step first.
    if (stepped && HasPassed(deadline)) return WAIT_TIMEOUT;
    io->step(io, RemainingMs(deadline));
  }
}
