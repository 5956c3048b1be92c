/*
 * Keeps each event as a pair of flags behind a table handle. Nothing here blocks: TakeSignal only
 * tests the flag, so a waiter has to drive the requests and ask again.
 */
#include "platform/linux/events.h"

#include <new>

#include "platform/linux/handle_table.h"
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

bool IsEvent(HANDLE handle) { return EventOf(handle) != nullptr; }

bool TakeSignal(HANDLE handle) {
  Event* event = EventOf(handle);
  if (event == nullptr || !event->signalled) return false;
  // An auto-reset event thus satisfies one take per signal; a manual-reset event stays signalled
  // until ClearEvent.
  if (!event->manualReset) event->signalled = false;
  return true;
}

// The caller passes the object that belongs to this handle; it must not be used afterwards.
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
    // Reached with a null event or with one the table did not take; deleting null does nothing.
    delete event;
    FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  return handle;
}
