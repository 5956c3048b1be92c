// WinUSB interface handles over a claimed libusb interface, and bulk
// transfers through them as libusb asynchronous transfers.
#include <sys/time.h>

#include <new>

#include "platform/linux/handle_table.h"
#include "platform/linux/pending_io.h"
#include "platform/linux/usb_files.h"
#include "platform/linux/windows_errors.h"

namespace {

// How long aborting a pipe, or freeing its handle, waits for the cancelled
// transfers to end. libusb ends a cancelled transfer within milliseconds.
constexpr DWORD kCancelWaitMs = 1000;

// A step without a limit still returns now and then to look at the request.
constexpr int kLongestStepMs = 1000;

// An interface has at most 15 OUT endpoints.
constexpr int kMostOutPipes = 15;

// How many bulk transfers an interface handle may have under way at once.
// A frame is waited for before the next is written; the others are for
// transfers given up on after their cancellation that have still to end.
constexpr int kMostTransfersUnderWay = 4;

struct UsbInterface;

// One bulk transfer's storage, kept with its interface handle and used for
// transfer after transfer, so that a frame allocates nothing.
struct BulkTransfer {
  UsbInterface* owner;
  libusb_transfer* transfer;  // made on first use, freed with the handle
  PendingIo io;
  bool underWay;  // libusb holds it: it must be neither filled again nor freed
};

struct UsbInterface {
  HANDLE file;
  int interfaceNumber;
  // The OUT endpoints of setting 0 as the device gave them when the handle
  // was made, so that a frame does not read and parse the configuration
  // again (two sysfs reads and an allocation a frame).
  UCHAR outPipes[kMostOutPipes];
  int outPipeCount;
  BulkTransfer transfers[kMostTransfersUnderWay];
  // WinUsb_Free has let go of the handle while a transfer was still under
  // way: the last transfer to end releases it.
  bool freed;
};

UsbInterface* InterfaceOf(WINUSB_INTERFACE_HANDLE handle) {
  return static_cast<UsbInterface*>(FindHandle(handle, HandleKind::UsbInterface));
}

UsbFile* FileOf(const UsbInterface& usbInterface) {
  return static_cast<UsbFile*>(FindHandle(usbInterface.file, HandleKind::UsbFile));
}

// The setting's descriptor as the device gave it; null when the device's
// configuration cannot be read. The caller frees `*config`.
const libusb_interface_descriptor* SettingOf(const UsbFile& file, UCHAR alternate,
                                             libusb_config_descriptor** config) {
  if (libusb_get_active_config_descriptor(libusb_get_device(file.device), config) !=
      LIBUSB_SUCCESS) {
    *config = nullptr;
    return nullptr;
  }
  for (int i = 0; i < (*config)->bNumInterfaces; ++i) {
    const libusb_interface& entry = (*config)->interface[i];
    for (int s = 0; s < entry.num_altsetting; ++s) {
      const libusb_interface_descriptor& setting = entry.altsetting[s];
      if (setting.bInterfaceNumber == file.interfaceNumber &&
          setting.bAlternateSetting == alternate) {
        return &setting;
      }
    }
  }
  return nullptr;
}

// Whether the device under `device` has gone. From the moment the kernel
// takes a device for unplugged, before it tears down its configuration and
// interfaces, usbfs answers every request on it with ENODEV (libusb's "no
// device"). Asking which driver holds an interface is such a request, and
// sends nothing to the device.
bool DeviceHasGone(libusb_device_handle* device, int interfaceNumber) {
  return libusb_kernel_driver_active(device, interfaceNumber) == LIBUSB_ERROR_NO_DEVICE;
}

// A request on a device that is leaving fails in whatever way the moment
// gives: its configuration is gone, its endpoints are, the transfer ends
// with an error. Such a failure is the device's going.
DWORD UnlessGone(libusb_device_handle* device, int interfaceNumber, DWORD error) {
  if (error == ERROR_SUCCESS || error == ERROR_DEVICE_NOT_CONNECTED) return error;
  return DeviceHasGone(device, interfaceNumber) ? ERROR_DEVICE_NOT_CONNECTED : error;
}

// ERROR_SUCCESS when `pipeId` is an OUT pipe of the file's interface;
// ERROR_DEVICE_NOT_CONNECTED when the device is gone, whatever its
// descriptors said; else ERROR_INVALID_PARAMETER.
DWORD CheckOutPipe(const UsbFile& file, UCHAR pipeId) {
  if ((pipeId & LIBUSB_ENDPOINT_IN) != 0) return ERROR_INVALID_PARAMETER;
  libusb_config_descriptor* config = nullptr;
  const libusb_interface_descriptor* setting = SettingOf(file, 0, &config);
  bool found = false;
  for (int e = 0; setting != nullptr && e < setting->bNumEndpoints; ++e) {
    found = found || setting->endpoint[e].bEndpointAddress == pipeId;
  }
  if (config != nullptr) libusb_free_config_descriptor(config);
  return found ? ERROR_SUCCESS
               : UnlessGone(file.device, file.interfaceNumber, ERROR_INVALID_PARAMETER);
}

void RememberOutPipes(const UsbFile& file, UsbInterface* usbInterface) {
  libusb_config_descriptor* config = nullptr;
  const libusb_interface_descriptor* setting = SettingOf(file, 0, &config);
  for (int e = 0; setting != nullptr && e < setting->bNumEndpoints; ++e) {
    const UCHAR address = setting->endpoint[e].bEndpointAddress;
    if ((address & LIBUSB_ENDPOINT_IN) == 0 && usbInterface->outPipeCount < kMostOutPipes) {
      usbInterface->outPipes[usbInterface->outPipeCount++] = address;
    }
  }
  if (config != nullptr) libusb_free_config_descriptor(config);
}

bool IsRememberedOutPipe(const UsbInterface& usbInterface, UCHAR pipeId) {
  for (int p = 0; p < usbInterface.outPipeCount; ++p) {
    if (usbInterface.outPipes[p] == pipeId) return true;
  }
  return false;
}

// A transfer under way is libusb's until its completion has run: until then
// the handle's storage stays.
bool AnyUnderWay(const UsbInterface& usbInterface) {
  for (const BulkTransfer& slot : usbInterface.transfers) {
    if (slot.underWay) return true;
  }
  return false;
}

// The one place an interface handle's storage is released: once it has been
// freed and none of its transfers is under way.
void ReleaseInterfaceIfDone(UsbInterface* usbInterface) {
  if (!usbInterface->freed || AnyUnderWay(*usbInterface)) return;
  for (BulkTransfer& slot : usbInterface->transfers) {
    if (slot.transfer == nullptr) continue;
    // The file, and with it the device, may have been closed first; libusb's
    // free still looks through the device for its log.
    slot.transfer->dev_handle = nullptr;
    libusb_free_transfer(slot.transfer);
  }
  delete usbInterface;
}

// A free transfer of the handle, made now if it never was; null when all
// are under way or memory runs out.
BulkTransfer* FreeTransferOf(UsbInterface* usbInterface) {
  for (BulkTransfer& slot : usbInterface->transfers) {
    if (slot.underWay) continue;
    if (slot.transfer == nullptr) slot.transfer = libusb_alloc_transfer(0);
    return slot.transfer != nullptr ? &slot : nullptr;
  }
  return nullptr;
}

void LIBUSB_CALL TransferEnded(libusb_transfer* transfer) {
  auto* slot = static_cast<BulkTransfer*>(transfer->user_data);
  DWORD error = ErrorFromTransferStatus(transfer->status);
  // A cancelled transfer ends as aborted, whatever became of the device.
  if (error != ERROR_OPERATION_ABORTED) {
    error = UnlessGone(transfer->dev_handle, slot->io.interfaceNumber, error);
  }
  const DWORD transferred = static_cast<DWORD>(transfer->actual_length);
  slot->underWay = false;
  FinishPendingIo(&slot->io, error, transferred);
  ReleaseInterfaceIfDone(slot->owner);
}

// libusb runs a transfer's completion, TransferEnded, from within its event
// handling, on this thread.
void StepBulkWrite(PendingIo* io, int timeoutMs) {
  const int ms = timeoutMs < 0 || timeoutMs > kLongestStepMs ? kLongestStepMs : timeoutMs;
  timeval limit = {ms / 1000, static_cast<suseconds_t>(ms % 1000) * 1000};
  libusb_handle_events_timeout(io->context, &limit);
}

void CancelBulkWrite(PendingIo* io) {
  // LIBUSB_ERROR_NOT_FOUND: it has ended already, and its completion comes
  // with the next event handling.
  libusb_cancel_transfer(io->transfer);
}

PendingIoFilter TransfersOf(WINUSB_INTERFACE_HANDLE handle) {
  return [handle](const PendingIo& io) { return io.interfaceHandle == handle; };
}

}  // namespace

BOOL WINAPI WinUsb_Initialize(HANDLE deviceHandle, PWINUSB_INTERFACE_HANDLE interfaceHandle) {
  UsbFile* file = static_cast<UsbFile*>(FindHandle(deviceHandle, HandleKind::UsbFile));
  if (file == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  if (interfaceHandle == nullptr || !file->overlapped) return FailWith(ERROR_INVALID_PARAMETER);
  // A file whose interface was released by WinUsb_Free claims it again; a
  // device that has gone fails here with ERROR_DEVICE_NOT_CONNECTED.
  if (!ClaimUsbInterface(file)) return FALSE;
  UsbInterface* usbInterface =
      new (std::nothrow) UsbInterface{deviceHandle, file->interfaceNumber, {}, 0, {}, false};
  if (usbInterface != nullptr) {
    for (BulkTransfer& slot : usbInterface->transfers) slot.owner = usbInterface;
    // Without a configuration to read now, every write checks its pipe afresh.
    RememberOutPipes(*file, usbInterface);
  }
  HANDLE handle =
      usbInterface != nullptr ? AddHandle(HandleKind::UsbInterface, usbInterface) : nullptr;
  if (handle == nullptr) {
    delete usbInterface;  // no transfer made yet
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  *interfaceHandle = handle;
  return TRUE;
}

BOOL WINAPI WinUsb_Free(WINUSB_INTERFACE_HANDLE interfaceHandle) {
  UsbInterface* usbInterface = InterfaceOf(interfaceHandle);
  if (usbInterface == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  // Transfers still under way end with the handle.
  CancelPendingIo(TransfersOf(interfaceHandle));
  if (!AwaitPendingIo(TransfersOf(interfaceHandle), kCancelWaitMs)) {
    AbandonPendingIo(TransfersOf(interfaceHandle));
  }
  if (UsbFile* file = FileOf(*usbInterface); file != nullptr && file->claimed) {
    // Fails only for a device that has gone, which holds nothing any more.
    libusb_release_interface(file->device, file->interfaceNumber);
    file->claimed = false;
  }
  RemoveHandle(interfaceHandle);
  // A transfer given up on above still ends some time: its storage waits
  // for it.
  usbInterface->freed = true;
  ReleaseInterfaceIfDone(usbInterface);
  return TRUE;
}

BOOL WINAPI WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE interfaceHandle,
                             UCHAR alternateInterfaceNumber, UCHAR pipeIndex,
                             PWINUSB_PIPE_INFORMATION pipeInformation) {
  const UsbInterface* usbInterface = InterfaceOf(interfaceHandle);
  const UsbFile* file = usbInterface != nullptr ? FileOf(*usbInterface) : nullptr;
  if (file == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  if (pipeInformation == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  libusb_config_descriptor* config = nullptr;
  const libusb_interface_descriptor* setting = SettingOf(*file, alternateInterfaceNumber, &config);
  // The pipes are the setting's endpoints, in the order the device lists
  // them; their addresses are the device's, whatever they are.
  const bool found = setting != nullptr && pipeIndex < setting->bNumEndpoints;
  if (found) {
    const libusb_endpoint_descriptor& endpoint = setting->endpoint[pipeIndex];
    // The transfer type bits of an endpoint number the types as WinUSB does.
    static_assert(static_cast<int>(LIBUSB_TRANSFER_TYPE_BULK) == UsbdPipeTypeBulk &&
                      static_cast<int>(LIBUSB_TRANSFER_TYPE_INTERRUPT) == UsbdPipeTypeInterrupt,
                  "USB transfer types and WinUSB pipe types share their numbers");
    pipeInformation->PipeType = static_cast<USBD_PIPE_TYPE>(endpoint.bmAttributes & 0x3);
    pipeInformation->PipeId = endpoint.bEndpointAddress;
    pipeInformation->MaximumPacketSize = endpoint.wMaxPacketSize;
    pipeInformation->Interval = endpoint.bInterval;
  }
  if (config != nullptr) libusb_free_config_descriptor(config);
  return found ? TRUE : FailWith(ERROR_NO_MORE_ITEMS);
}

BOOL WINAPI WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, PUCHAR buffer,
                             ULONG bufferLength, PULONG lengthTransferred,
                             LPOVERLAPPED overlapped) {
  UsbInterface* usbInterface = InterfaceOf(interfaceHandle);
  UsbFile* file = usbInterface != nullptr ? FileOf(*usbInterface) : nullptr;
  if (file == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  if (buffer == nullptr && bufferLength > 0) return FailWith(ERROR_INVALID_PARAMETER);
  // A pipe the interface had when its handle was made is taken as it is; a
  // device configured otherwise since then refuses the transfer, which is
  // then checked afresh below.
  if (!IsRememberedOutPipe(*usbInterface, pipeId)) {
    if (const DWORD error = CheckOutPipe(*file, pipeId); error != ERROR_SUCCESS) {
      return FailWith(error);
    }
  }
  // Only the overlapped write is offered: a plain one has no limit.
  if (overlapped == nullptr) return FailWith(ERROR_NOT_SUPPORTED);
  if (lengthTransferred != nullptr) *lengthTransferred = 0;
  BulkTransfer* slot = FreeTransferOf(usbInterface);
  if (slot == nullptr) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  libusb_transfer* transfer = slot->transfer;
  PendingIo* io = &slot->io;
  *io = PendingIo{};
  io->kept = true;
  if (!TrackPendingIo(io)) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  io->overlapped = overlapped;
  io->event = overlapped->hEvent;
  io->file = usbInterface->file;
  io->interfaceHandle = interfaceHandle;
  io->step = StepBulkWrite;
  io->cancel = CancelBulkWrite;
  io->transfer = transfer;
  io->context = file->context;
  io->pipeId = pipeId;
  io->interfaceNumber = file->interfaceNumber;
  // The whole frame in one transfer, with no zero-length packet after it:
  // WinUSB adds none unless the pipe is told to, and the panel counts bytes.
  // No timeout of libusb's own: the caller's wait bounds it and aborts it.
  libusb_fill_bulk_transfer(transfer, file->device, pipeId, buffer, static_cast<int>(bufferLength),
                            TransferEnded, slot, 0);
  StartOverlapped(overlapped);
  slot->underWay = true;
  const int submitted = libusb_submit_transfer(transfer);
  if (submitted != LIBUSB_SUCCESS) {
    slot->underWay = false;
    io->overlapped = nullptr;  // it never started: nothing to deliver
    FinishPendingIo(io, ERROR_SUCCESS, 0);
    // A pipe the configuration no longer has is named as such, as it would
    // have been before the transfer was tried.
    DWORD error = CheckOutPipe(*file, pipeId);
    if (error == ERROR_SUCCESS) {
      error = UnlessGone(file->device, file->interfaceNumber, ErrorFromLibusb(submitted));
    }
    overlapped->Internal = error;
    return FailWith(error);
  }
  return FailWith(ERROR_IO_PENDING);
}

BOOL WINAPI WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId) {
  const UsbInterface* usbInterface = InterfaceOf(interfaceHandle);
  if (usbInterface == nullptr || FileOf(*usbInterface) == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  const PendingIoFilter onPipe = [interfaceHandle, pipeId](const PendingIo& io) {
    return io.interfaceHandle == interfaceHandle && io.pipeId == pipeId;
  };
  CancelPendingIo(onPipe);
  // The abort returns once the transfers have ended, so that their buffers
  // may be released.
  if (!AwaitPendingIo(onPipe, kCancelWaitMs)) return FailWith(ERROR_SEM_TIMEOUT);
  return TRUE;
}
