/*
 * Waits out one overlapped request, at first within the limit, then, once cancelled, without one.
 */
#include "link/overlapped_wait.h"

RequestEnd AwaitRequest(BOOL started, HANDLE file, OVERLAPPED* overlapped, DWORD timeoutMs,
                        RequestCancel cancel, DWORD* error) {
  *error = ERROR_SUCCESS;
  if (!started) {
    *error = GetLastError();
    if (*error != ERROR_IO_PENDING) return RequestEnd::Failed;
  }
  DWORD transferred = 0;
  if (WaitForSingleObject(overlapped->hEvent, timeoutMs) == WAIT_OBJECT_0) {
    if (GetOverlappedResult(file, overlapped, &transferred, FALSE)) {
      *error = ERROR_SUCCESS;
      return RequestEnd::Completed;
    }
    *error = GetLastError();
    return RequestEnd::Failed;
  }
  if (cancel.pipeOwner != nullptr) {
    WinUsb_AbortPipe(cancel.pipeOwner, cancel.pipeId);
  } else {
    CancelIoEx(file, overlapped);
  }
  // Cancelling only asks; this blocks until the request has really ended. Its result is ignored,
  // so one that completes just after the limit still reports TimedOut.
  GetOverlappedResult(file, overlapped, &transferred, TRUE);
  *error = ERROR_SEM_TIMEOUT;
  return RequestEnd::TimedOut;
}
