// The one way the library waits for an overlapped request: with a limit, and
// a request that does not end in time is cancelled and then waited for until
// it has ended, so that its buffer, its OVERLAPPED and its event may go.
#pragma once

#include "platform/platform.h"

enum class RequestEnd { Completed, Failed, TimedOut };

// How a request that does not end in time is cancelled: with CancelIoEx on
// its file, or, when `pipeOwner` is set, by aborting that WinUSB pipe.
struct RequestCancel {
  WINUSB_INTERFACE_HANDLE pipeOwner;
  UCHAR pipeId;
};

// Finishes a request on `file` that its start call has returned `started`
// for (FALSE with ERROR_IO_PENDING as the last error means under way). Failed
// sets `error` to the error of its start or of its result; TimedOut sets
// ERROR_SEM_TIMEOUT; Completed sets ERROR_SUCCESS.
RequestEnd AwaitRequest(BOOL started, HANDLE file, OVERLAPPED* overlapped, DWORD timeoutMs,
                        RequestCancel cancel, DWORD* error);
