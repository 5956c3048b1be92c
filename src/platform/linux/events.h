// Event objects for overlapped requests. An event is signalled only by the
// end of a request, and a request only moves on while someone waits, so a
// wait on an event drives the requests that will signal it.
#pragma once

#include "platform/platform.h"

struct Event {
  bool manualReset;
  bool signalled;
};

// Both do nothing for a handle that is not an open event.
void SignalEvent(HANDLE event);
void ClearEvent(HANDLE event);

void CloseEvent(HANDLE handle, Event* event);
