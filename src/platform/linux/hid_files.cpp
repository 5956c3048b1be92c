#include "platform/linux/hid_files.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/linux/handle_table.h"
#include "platform/linux/pending_io.h"
#include "platform/linux/windows_errors.h"

namespace {

HidFile* HidFileOf(HANDLE handle) {
  return static_cast<HidFile*>(FindHandle(handle, HandleKind::HidFile));
}

// hidraw answers a read with EIO once its device has gone, and only then.
DWORD ReadError(int error) {
  return error == EIO ? ERROR_DEVICE_NOT_CONNECTED : ErrorFromErrno(error);
}

// Reads the next input report if one is queued. False while none is.
bool TryRead(int fd, std::uint8_t* buffer, DWORD capacity, DWORD* error, DWORD* transferred) {
  for (;;) {
    const ssize_t got = read(fd, buffer, capacity);
    if (got >= 0) {
      *error = ERROR_SUCCESS;
      *transferred = static_cast<DWORD>(got);
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return false;
    *error = ReadError(errno);
    *transferred = 0;
    return true;
  }
}

void StepHidRead(PendingIo* io, int timeoutMs) {
  pollfd node = {io->fd, POLLIN, 0};
  const int ready = poll(&node, 1, timeoutMs);
  if (ready < 0) {
    if (errno != EINTR) FinishPendingIo(io, ErrorFromErrno(errno), 0);
    return;
  }
  if (ready == 0) return;
  DWORD error = ERROR_SUCCESS;
  DWORD transferred = 0;
  if ((node.revents & POLLIN) != 0) {
    if (TryRead(io->fd, io->buffer, io->capacity, &error, &transferred)) {
      FinishPendingIo(io, error, transferred);
    }
    return;
  }
  // hidraw reports a node whose device has gone as hung up.
  FinishPendingIo(io, ERROR_DEVICE_NOT_CONNECTED, 0);
}

void CancelHidRead(PendingIo* io) { FinishPendingIo(io, ERROR_OPERATION_ABORTED, 0); }

// A request that fails as it starts: the call reports the error, and the
// event is not signalled, as on Windows.
BOOL FailStarted(LPOVERLAPPED overlapped, DWORD error) {
  if (overlapped != nullptr) overlapped->Internal = error;
  return FailWith(error);
}

}  // namespace

HANDLE OpenHidFile(const std::string& path, DWORD desiredAccess, DWORD flags) {
  const bool reads = (desiredAccess & GENERIC_READ) != 0;
  const bool writes = (desiredAccess & GENERIC_WRITE) != 0;
  const int mode = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  // Never blocking: reads are bounded by poll, never by the node.
  const int fd = open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    FailWith(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  HidFile* file = new (std::nothrow) HidFile{fd, (flags & FILE_FLAG_OVERLAPPED) != 0};
  HANDLE handle = file != nullptr ? AddHandle(HandleKind::HidFile, file) : nullptr;
  if (handle == nullptr) {
    delete file;
    close(fd);
    FailWith(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

void CloseHidFile(HANDLE handle, HidFile* file) {
  CancelPendingIo([handle](const PendingIo& io) { return io.file == handle; });
  RemoveHandle(handle);
  close(file->fd);
  delete file;
}

BOOL WINAPI HidD_GetAttributes(HANDLE hidDevice, PHIDD_ATTRIBUTES attributes) {
  const HidFile* file = HidFileOf(hidDevice);
  if (file == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  if (attributes == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  hidraw_devinfo info = {};
  if (ioctl(file->fd, HIDIOCGRAWINFO, &info) < 0) return FailWith(ErrorFromErrno(errno));
  attributes->Size = sizeof(HIDD_ATTRIBUTES);
  attributes->VendorID = static_cast<USHORT>(info.vendor);
  attributes->ProductID = static_cast<USHORT>(info.product);
  // hidraw does not tell the device's release number; nothing here needs it.
  attributes->VersionNumber = 0;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped) {
  const HidFile* file = HidFileOf(handle);
  if (file == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  if (buffer == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  if (bytesWritten != nullptr) *bytesWritten = 0;
  if (overlapped != nullptr) StartOverlapped(overlapped);
  // hidraw sends the whole output report, report ID first, within the write
  // call; the USB core bounds it with its own timeout. So an overlapped
  // write ends before the call returns, as Windows lets any overlapped
  // request do.
  ssize_t written;
  do {
    written = write(file->fd, buffer, bytesToWrite);
  } while (written < 0 && errno == EINTR);
  if (written < 0) return FailStarted(overlapped, ErrorFromErrno(errno));
  if (static_cast<DWORD>(written) != bytesToWrite)
    return FailStarted(overlapped, ERROR_GEN_FAILURE);
  if (overlapped != nullptr) EndOverlapped(overlapped, ERROR_SUCCESS, bytesToWrite);
  if (bytesWritten != nullptr) *bytesWritten = bytesToWrite;
  return TRUE;
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped) {
  const HidFile* file = HidFileOf(handle);
  if (file == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  if (buffer == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  // Only the overlapped read is offered: a plain one waits for ever for a
  // device that never answers.
  if (!file->overlapped || overlapped == nullptr) return FailWith(ERROR_NOT_SUPPORTED);
  if (bytesRead != nullptr) *bytesRead = 0;
  StartOverlapped(overlapped);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  DWORD error = ERROR_SUCCESS;
  DWORD transferred = 0;
  if (TryRead(file->fd, bytes, bytesToRead, &error, &transferred)) {
    if (error != ERROR_SUCCESS) return FailStarted(overlapped, error);
    EndOverlapped(overlapped, error, transferred);
    if (bytesRead != nullptr) *bytesRead = transferred;
    return TRUE;
  }
  PendingIo* io = new (std::nothrow) PendingIo{};
  if (io == nullptr) return FailStarted(overlapped, ERROR_NOT_ENOUGH_MEMORY);
  io->overlapped = overlapped;
  io->event = overlapped->hEvent;
  io->file = handle;
  io->step = StepHidRead;
  io->cancel = CancelHidRead;
  io->fd = file->fd;
  io->buffer = bytes;
  io->capacity = bytesToRead;
  if (!TrackPendingIo(io)) {
    delete io;
    return FailStarted(overlapped, ERROR_NOT_ENOUGH_MEMORY);
  }
  return FailWith(ERROR_IO_PENDING);
}
