#include "platform/linux/windows_errors.h"

#include <cerrno>

namespace {

// One for the process: the host calls into the library from one thread at a
// time, and the library reads the error right after the call that set it.
// (A thread_local here would, in a sanitizer build, keep the library from
// ever being unloaded.)
DWORD lastError = ERROR_SUCCESS;

}  // namespace

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    case EINVAL:
    case EFAULT:
    case EMSGSIZE:
      return ERROR_INVALID_PARAMETER;
    // An unplugged device: its node goes, and what was open on it answers
    // with one of these.
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
      return ERROR_DEVICE_NOT_CONNECTED;
    case ETIMEDOUT:
      return ERROR_SEM_TIMEOUT;
    case ECANCELED:
    case EINTR:
      return ERROR_OPERATION_ABORTED;
    case ENOTTY:
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

DWORD ErrorFromLibusb(int error) {
  switch (error) {
    case LIBUSB_SUCCESS:
      return ERROR_SUCCESS;
    case LIBUSB_ERROR_INVALID_PARAM:
      return ERROR_INVALID_PARAMETER;
    case LIBUSB_ERROR_ACCESS:
      return ERROR_ACCESS_DENIED;
    case LIBUSB_ERROR_NO_DEVICE:
      return ERROR_DEVICE_NOT_CONNECTED;
    case LIBUSB_ERROR_NOT_FOUND:
      return ERROR_FILE_NOT_FOUND;
    case LIBUSB_ERROR_BUSY:
      return ERROR_SHARING_VIOLATION;
    case LIBUSB_ERROR_TIMEOUT:
      return ERROR_SEM_TIMEOUT;
    case LIBUSB_ERROR_INTERRUPTED:
      return ERROR_OPERATION_ABORTED;
    case LIBUSB_ERROR_NO_MEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case LIBUSB_ERROR_NOT_SUPPORTED:
      return ERROR_NOT_SUPPORTED;
    default:  // I/O, pipe (stall), overflow, other
      return ERROR_GEN_FAILURE;
  }
}

DWORD ErrorFromTransferStatus(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
      return ERROR_SUCCESS;
    case LIBUSB_TRANSFER_CANCELLED:
      return ERROR_OPERATION_ABORTED;
    case LIBUSB_TRANSFER_TIMED_OUT:
      return ERROR_SEM_TIMEOUT;
    case LIBUSB_TRANSFER_NO_DEVICE:
      return ERROR_DEVICE_NOT_CONNECTED;
    default:  // error, stall, overflow
      return ERROR_GEN_FAILURE;
  }
}

BOOL FailWith(DWORD error) {
  lastError = error;
  return FALSE;
}

DWORD WINAPI GetLastError(void) { return lastError; }

void WINAPI SetLastError(DWORD error) { lastError = error; }
