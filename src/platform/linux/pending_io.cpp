#include "platform/linux/pending_io.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/linux/clock.h"
#include "platform/linux/events.h"
#include "platform/linux/handle_table.h"
#include "platform/linux/windows_errors.h"

namespace {

// GetOverlappedResult with wait=TRUE waits for ever on Windows. Here it is
// only ever asked after a cancellation, which ends a request within a few
// milliseconds; a request still running after this long is reported as
// incomplete rather than hanging its caller, and is abandoned: a caller
// who asked to wait until the end takes the request for over and may
// release its OVERLAPPED, its event and its buffer.
constexpr DWORD kResultWaitLimitMs = 5000;

std::vector<PendingIo*> pendingIo;

PendingIo* FirstMatch(const PendingIoFilter& matches) {
  for (PendingIo* io : pendingIo) {
    if (matches(*io)) return io;
  }
  return nullptr;
}

PendingIo* PendingIoOf(const OVERLAPPED* overlapped) {
  return FirstMatch([overlapped](const PendingIo& io) { return io.overlapped == overlapped; });
}

// The first request that signals `event`, or null.
PendingIo* PendingIoSignalling(HANDLE event) {
  if (event == nullptr) return nullptr;
  return FirstMatch([event](const PendingIo& io) { return io.event == event; });
}

bool IsPending(const OVERLAPPED* overlapped) { return overlapped->Internal == ERROR_IO_PENDING; }

// The result of a request started on `file` (for WinUSB, the file under its
// interface handle).
BOOL TakeResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
  if (overlapped == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  if (IsPending(overlapped)) {
    PendingIo* io = PendingIoOf(overlapped);
    if (io == nullptr || io->file != file) return FailWith(ERROR_INVALID_PARAMETER);
    // Without waiting, what has arrived by now still counts: the request moves
    // on once without blocking.
    const PendingIoFilter same = [overlapped](const PendingIo& other) {
      return other.overlapped == overlapped;
    };
    if (!AwaitPendingIo(same, wait ? kResultWaitLimitMs : 0)) {
      if (wait) AbandonPendingIo(same);
      return FailWith(ERROR_IO_INCOMPLETE);
    }
  }
  if (transferred != nullptr) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
  const DWORD error = static_cast<DWORD>(overlapped->Internal);
  return error == ERROR_SUCCESS ? TRUE : FailWith(error);
}

}  // namespace

void StartOverlapped(OVERLAPPED* overlapped) {
  overlapped->Internal = ERROR_IO_PENDING;
  overlapped->InternalHigh = 0;
  ClearEvent(overlapped->hEvent);
}

void EndOverlapped(OVERLAPPED* overlapped, DWORD error, DWORD transferred) {
  overlapped->Internal = error;
  overlapped->InternalHigh = transferred;
  SignalEvent(overlapped->hEvent);
}

bool TrackPendingIo(PendingIo* io) {
  try {
    pendingIo.push_back(io);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void FinishPendingIo(PendingIo* io, DWORD error, DWORD transferred) {
  pendingIo.erase(std::remove(pendingIo.begin(), pendingIo.end(), io), pendingIo.end());
  if (io->overlapped != nullptr) EndOverlapped(io->overlapped, error, transferred);
  if (!io->kept) delete io;
}

void CancelPendingIo(const PendingIoFilter& matches) {
  // A cancellation may end its request at once, which changes the table.
  std::vector<PendingIo*> chosen;
  for (PendingIo* io : pendingIo) {
    if (matches(*io)) chosen.push_back(io);
  }
  for (PendingIo* io : chosen) {
    if (std::find(pendingIo.begin(), pendingIo.end(), io) != pendingIo.end()) io->cancel(io);
  }
}

bool AwaitPendingIo(const PendingIoFilter& matches, DWORD limitMs) {
  const Deadline deadline = DeadlineAfter(limitMs);
  // Every step may end any request, so the next one is looked up afresh.
  for (bool stepped = false;; stepped = true) {
    PendingIo* io = FirstMatch(matches);
    if (io == nullptr) return true;
    if (stepped && HasPassed(deadline)) return false;
    io->step(io, RemainingMs(deadline));
  }
}

void AbandonPendingIo(const PendingIoFilter& matches) {
  for (PendingIo* io : pendingIo) {
    if (!matches(*io)) continue;
    io->overlapped = nullptr;
    io->event = nullptr;
  }
}

BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                                BOOL wait) {
  HandleKind kind;
  if (!KindOfHandle(file, &kind) || (kind != HandleKind::HidFile && kind != HandleKind::UsbFile)) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  return TakeResult(file, overlapped, bytesTransferred, wait);
}

BOOL WINAPI CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
  HandleKind kind;
  if (!KindOfHandle(file, &kind) || (kind != HandleKind::HidFile && kind != HandleKind::UsbFile)) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  const PendingIoFilter matches = [file, overlapped](const PendingIo& io) {
    return io.file == file && (overlapped == nullptr || io.overlapped == overlapped);
  };
  if (FirstMatch(matches) == nullptr) return FailWith(ERROR_NOT_FOUND);
  CancelPendingIo(matches);
  return TRUE;
}

BOOL WINAPI WinUsb_GetOverlappedResult(WINUSB_INTERFACE_HANDLE interfaceHandle,
                                       LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                                       BOOL wait) {
  if (FindHandle(interfaceHandle, HandleKind::UsbInterface) == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  if (overlapped == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  // The request was started on the file under this interface handle.
  HANDLE file = nullptr;
  if (IsPending(overlapped)) {
    const PendingIo* io = PendingIoOf(overlapped);
    if (io == nullptr || io->interfaceHandle != interfaceHandle) {
      return FailWith(ERROR_INVALID_PARAMETER);
    }
    file = io->file;
  }
  return TakeResult(file, overlapped, bytesTransferred, wait);
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (!IsEvent(handle)) {
    FailWith(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  const Deadline deadline = DeadlineAfter(milliseconds);
  for (bool stepped = false;; stepped = true) {
    if (TakeSignal(handle)) return WAIT_OBJECT_0;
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
