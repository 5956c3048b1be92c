// The errors with which the platform refuses a device that has been removed:
// its handles go dead, and its interface paths no longer open.
#pragma once

#include "platform/platform.h"

inline bool IsDeviceGoneError(DWORD error) {
  return error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_NOT_CONNECTED ||
         error == ERROR_NO_SUCH_DEVICE;
}

// An open that fails because nothing is there under the path any more.
inline bool IsOpenOfGoneDevice(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || IsDeviceGoneError(error);
}
