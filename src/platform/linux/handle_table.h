// Every handle the backend gives out, of whatever kind, in one table. A
// handle value is never given out twice, so that a handle used after it was
// closed is recognised instead of reaching another object.
#pragma once

#include "platform/platform.h"

enum class HandleKind { HidFile, UsbFile, Event, DeviceSet, UsbInterface };

// Registers `object` under a new handle. Null when memory runs out; the
// object stays the caller's then.
HANDLE AddHandle(HandleKind kind, void* object);

// The object of an open handle of this kind; null for any other handle.
void* FindHandle(HANDLE handle, HandleKind kind);

// The kind of an open handle; false when the handle is not open.
bool KindOfHandle(HANDLE handle, HandleKind* kind);

// Forgets the handle. Its object is released by the caller, who owns it.
void RemoveHandle(HANDLE handle);
