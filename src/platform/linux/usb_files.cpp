#include "platform/linux/usb_files.h"

#include <new>

#include "platform/linux/handle_table.h"
#include "platform/linux/pending_io.h"
#include "platform/linux/windows_errors.h"

namespace {

// How long closing waits for the cancelled transfers of the file to end.
constexpr DWORD kCloseWaitMs = 1000;

// An open that meets a device that is no longer there fails as the open of
// a path that names nothing does.
DWORD OpenError(int error) {
  return error == LIBUSB_ERROR_NO_DEVICE ? ERROR_FILE_NOT_FOUND : ErrorFromLibusb(error);
}

libusb_device* FindDevice(libusb_device** devices, ssize_t count, const UsbInterfaceName& name) {
  for (ssize_t i = 0; i < count; ++i) {
    int bus = 0;
    std::vector<std::uint8_t> ports;
    if (UsbLocationOf(devices[i], &bus, &ports) && bus == name.bus && ports == name.ports) {
      return devices[i];
    }
  }
  return nullptr;
}

// Opens the device at `name`'s place in the tree; the error, or
// ERROR_SUCCESS with `*device` set.
DWORD OpenDevice(libusb_context* context, const UsbInterfaceName& name,
                 libusb_device_handle** device) {
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(context, &devices);
  if (count < 0) return ErrorFromLibusb(static_cast<int>(count));
  libusb_device* found = FindDevice(devices, count, name);
  const int opened = found != nullptr ? libusb_open(found, device) : LIBUSB_ERROR_NOT_FOUND;
  libusb_free_device_list(devices, 1);
  if (opened != LIBUSB_SUCCESS) return OpenError(opened);
  int configuration = 0;
  const int read = libusb_get_configuration(*device, &configuration);
  if (read != LIBUSB_SUCCESS || configuration != name.configuration) {
    libusb_close(*device);
    *device = nullptr;  // closed: the caller must not close it again
    return read != LIBUSB_SUCCESS ? OpenError(read) : ERROR_FILE_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

}  // namespace

bool ClaimUsbInterface(UsbFile* file) {
  if (file->claimed) return true;
  const int claimed = libusb_claim_interface(file->device, file->interfaceNumber);
  if (claimed != LIBUSB_SUCCESS) return FailWith(ErrorFromLibusb(claimed));
  file->claimed = true;
  return true;
}

HANDLE OpenUsbFile(const UsbInterfaceName& name, DWORD flags) {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) {
    FailWith(ERROR_FILE_NOT_FOUND);  // no USB here: the path names nothing
    return INVALID_HANDLE_VALUE;
  }
  libusb_device_handle* device = nullptr;
  DWORD error = OpenDevice(context, name, &device);
  UsbFile* file = nullptr;
  if (error == ERROR_SUCCESS) {
    // A kernel driver bound to the interface would keep it from being
    // claimed; libusb gives it back when the interface is released.
    libusb_set_auto_detach_kernel_driver(device, 1);
    file = new (std::nothrow)
        UsbFile{context, device, name.interfaceNumber, false, (flags & FILE_FLAG_OVERLAPPED) != 0};
    if (file == nullptr) error = ERROR_NOT_ENOUGH_MEMORY;
  }
  // The interface is the opener's alone, as a WinUSB interface file is.
  if (file != nullptr && !ClaimUsbInterface(file)) {
    error = GetLastError();
    if (error == ERROR_DEVICE_NOT_CONNECTED) error = ERROR_FILE_NOT_FOUND;
  }
  HANDLE handle = error == ERROR_SUCCESS ? AddHandle(HandleKind::UsbFile, file) : nullptr;
  if (error == ERROR_SUCCESS && handle == nullptr) error = ERROR_NOT_ENOUGH_MEMORY;
  if (error != ERROR_SUCCESS) {
    delete file;
    if (device != nullptr) libusb_close(device);
    libusb_exit(context);
    FailWith(error);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

void CloseUsbFile(HANDLE handle, UsbFile* file) {
  RemoveHandle(handle);
  const PendingIoFilter onFile = [handle](const PendingIo& io) { return io.file == handle; };
  CancelPendingIo(onFile);
  if (!AwaitPendingIo(onFile, kCloseWaitMs)) {
    // A transfer that outlives its cancellation still belongs to libusb:
    // the device and its context stay open for it rather than be freed under
    // it, and nobody is told its result.
    AbandonPendingIo(onFile);
    delete file;
    return;
  }
  // Closing releases the claimed interface.
  libusb_close(file->device);
  libusb_exit(file->context);
  delete file;
}
