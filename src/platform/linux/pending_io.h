// Overlapped requests that have been started and have not ended yet. The
// backend has no thread of its own: a request moves on only while a caller
// waits for it (WaitForSingleObject on its event and GetOverlappedResult,
// both defined here; WinUsb_AbortPipe through AwaitPendingIo), each kind of
// request through its own step function, in the same bounded way as on
// Windows.
//
// The result of an ended request lives in its OVERLAPPED, as on Windows:
// Internal holds the error (ERROR_IO_PENDING while it runs), InternalHigh the
// bytes transferred.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <functional>

#include "platform/platform.h"

struct PendingIo {
  OVERLAPPED* overlapped;  // null once nobody waits for the result any more
  HANDLE event;            // signalled when the request ends; may be null
  HANDLE file;             // the file it runs on, the one GetOverlappedResult names
  HANDLE interfaceHandle;  // a bulk transfer: the WinUSB handle that started it
  // Moves the request on for at most `timeoutMs` (-1: no limit); ends it
  // through FinishPendingIo when it is done.
  void (*step)(PendingIo* io, int timeoutMs);
  // Asks for the request to end early. It may end at once, or later, through
  // a step.
  void (*cancel)(PendingIo* io);
  // A HID read: the node and the caller's buffer.
  int fd;
  std::uint8_t* buffer;
  DWORD capacity;
  // A bulk transfer.
  libusb_transfer* transfer;
  libusb_context* context;
  UCHAR pipeId;
  int interfaceNumber;  // the claimed interface the pipe belongs to
  // Its storage belongs to whoever started it and is used again for the next
  // request: ending it does not free it.
  bool kept;
};

using PendingIoFilter = std::function<bool(const PendingIo&)>;

// Marks a request as started: pending, nothing transferred, its event reset
// (starting an overlapped request resets the event on Windows too).
void StartOverlapped(OVERLAPPED* overlapped);

// Ends a request: the result lands in the OVERLAPPED and the event is
// signalled.
void EndOverlapped(OVERLAPPED* overlapped, DWORD error, DWORD transferred);

// Keeps a request that has not ended; the table owns it from here. False
// when memory runs out, and the request stays the caller's.
bool TrackPendingIo(PendingIo* io);

// The request has ended: its result is delivered (unless nobody waits for it
// any more) and it is released, unless its storage is kept.
void FinishPendingIo(PendingIo* io, DWORD error, DWORD transferred);

// Asks every request that matches to end early.
void CancelPendingIo(const PendingIoFilter& matches);

// Moves the matching requests on until none is left or the limit passes.
// True when none is left.
bool AwaitPendingIo(const PendingIoFilter& matches, DWORD limitMs);

// The matching requests will deliver no result: their OVERLAPPED and event
// belong to a caller who has stopped waiting for them.
void AbandonPendingIo(const PendingIoFilter& matches);
