// Event objects for overlapped requests. An event is signalled only by the
// end of a request; the wait on an event, which drives the requests that
// will signal it, is with the pending requests.
#pragma once

#include "platform/platform.h"

struct Event {
  bool manualReset;
  bool signalled;
};

// Both do nothing for a handle that is not an open event.
void SignalEvent(HANDLE event);
void ClearEvent(HANDLE event);

bool IsEvent(HANDLE handle);

// Whether the event is signalled; taking the signal resets an auto-reset
// event, as a satisfied wait does on Windows.
bool TakeSignal(HANDLE event);

void CloseEvent(HANDLE handle, Event* event);
