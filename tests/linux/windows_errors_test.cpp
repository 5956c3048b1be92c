// What the library is told when a node, libusb or a transfer fails: the
// Windows error it prints and acts on, for each failure a device can give.
#include "platform/linux/windows_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(WindowsErrors, NodeErrorsReadAsTheirWindowsCounterparts) {
  struct Case {
    int error;
    DWORD expected;
  };
  const Case cases[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},  // the node is not there (any more)
      {EACCES, ERROR_ACCESS_DENIED},   // no udev rule lets this user open it
      {EPERM, ERROR_ACCESS_DENIED},
      {EBUSY, ERROR_SHARING_VIOLATION},      // another program has it
      {ENODEV, ERROR_DEVICE_NOT_CONNECTED},  // unplugged while open
      {ESHUTDOWN, ERROR_DEVICE_NOT_CONNECTED},
      {ETIMEDOUT, ERROR_SEM_TIMEOUT},  // the device did not answer in time
      {EINVAL, ERROR_INVALID_PARAMETER},
      {ENOTTY, ERROR_NOT_SUPPORTED},  // not a hidraw node
      {EPROTO, ERROR_GEN_FAILURE},    // anything else the device says
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorFromErrno(c.error), c.expected) << "errno " << c.error;
  }
}

TEST(WindowsErrors, LibusbErrorsAndTransferEndsReadAsTheirWindowsCounterparts) {
  struct LibusbCase {
    int error;
    DWORD expected;
  };
  const LibusbCase errors[] = {
      {LIBUSB_SUCCESS, ERROR_SUCCESS},
      {LIBUSB_ERROR_ACCESS, ERROR_ACCESS_DENIED},
      {LIBUSB_ERROR_NO_DEVICE, ERROR_DEVICE_NOT_CONNECTED},
      {LIBUSB_ERROR_BUSY, ERROR_SHARING_VIOLATION},
      {LIBUSB_ERROR_TIMEOUT, ERROR_SEM_TIMEOUT},
      {LIBUSB_ERROR_NO_MEM, ERROR_NOT_ENOUGH_MEMORY},
      {LIBUSB_ERROR_PIPE, ERROR_GEN_FAILURE},  // a stall
  };
  for (const LibusbCase& c : errors) {
    EXPECT_EQ(ErrorFromLibusb(c.error), c.expected) << libusb_error_name(c.error);
  }
  struct StatusCase {
    libusb_transfer_status status;
    DWORD expected;
  };
  const StatusCase ends[] = {
      {LIBUSB_TRANSFER_COMPLETED, ERROR_SUCCESS},
      {LIBUSB_TRANSFER_CANCELLED, ERROR_OPERATION_ABORTED},  // aborted by the caller
      {LIBUSB_TRANSFER_TIMED_OUT, ERROR_SEM_TIMEOUT},
      {LIBUSB_TRANSFER_NO_DEVICE, ERROR_DEVICE_NOT_CONNECTED},
      {LIBUSB_TRANSFER_STALL, ERROR_GEN_FAILURE},
  };
  for (const StatusCase& c : ends) {
    EXPECT_EQ(ErrorFromTransferStatus(c.status), c.expected) << c.status;
  }
}

}  // namespace
