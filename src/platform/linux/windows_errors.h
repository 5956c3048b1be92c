// The Windows error codes that the backend reports through GetLastError, from
// the errno values of system calls and the codes and transfer states of
// libusb. They are chosen so that a message of the library means the same on
// both systems: a device that is gone reads as ERROR_DEVICE_NOT_CONNECTED, a
// missing node as ERROR_FILE_NOT_FOUND, a refused open as ERROR_ACCESS_DENIED.
#pragma once

#include <libusb.h>

#include "platform/platform.h"

// Not used by the library, so not in its platform header.
#define ERROR_NOT_SUPPORTED 50

DWORD ErrorFromErrno(int error);
DWORD ErrorFromLibusb(int error);
DWORD ErrorFromTransferStatus(libusb_transfer_status status);

// Sets the last error and returns FALSE, for the BOOL functions.
BOOL FailWith(DWORD error);
