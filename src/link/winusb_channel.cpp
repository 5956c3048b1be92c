#include "link/winusb_channel.h"

#include <cstdlib>
#include <string>

#include "discovery/device_gone.h"
#include "discovery/hid_enumeration.h"
#include "discovery/interface_detail.h"
#include "discovery/usb_device.h"
#include "link/overlapped_wait.h"

namespace {

void ReportTransferFailure(DWORD error) {
  DebugMessage("[DADOZI][dll] i = %d, error code = %d\n", 0, static_cast<int>(error));
}

// Fills interfaceData with the index's interface: the one whose element
// hangs below the panel's USB device. Only where the platform has no device
// tree to read is the interface taken by its position.
bool FindPairedInterface(std::int32_t index) {
  TEVWinUSBInfo& info = winUsbInfo;
  HDEVINFO set = info.deviceInfo[index];
  const std::wstring& panelDevice = panelStates[index].foundUsbDevice;
  SP_DEVINFO_DATA element;
  element.cbSize = sizeof element;
  bool treeRead = false;
  for (DWORD k = 0; SetupDiEnumDeviceInfo(set, k, &element); ++k) {
    const std::wstring device = UsbDeviceIdOf(element.DevInst);
    if (device.empty()) continue;
    treeRead = true;
    if (!panelDevice.empty() && device == panelDevice) {
      panelStates[index].pairedByPosition = false;
      return SetupDiEnumDeviceInterfaces(set, &element, &info.interfaceGuid, 0,
                                         &info.interfaceData) != FALSE;
    }
  }
  if (treeRead) {
    // The panel's own interface is not there, or the panel's device could not
    // be told (it went while it was found): another panel's is no substitute.
    SetLastError(ERROR_NOT_FOUND);
    return false;
  }
  panelStates[index].pairedByPosition = true;
  return SetupDiEnumDeviceInterfaces(set, nullptr, &info.interfaceGuid, static_cast<DWORD>(index),
                                     &info.interfaceData) != FALSE;
}

// An interface file taken by its position may be another panel's: once the
// panel's USB device is known it is closed, to be paired again. One found
// below the panel's device stays while the tree cannot be read, so that a
// passing failure to read it does not put a guess in its place.
void DropPairingByPosition(std::int32_t index) {
  const PanelState& state = panelStates[index];
  if (winusbOpened[index] && state.pairedByPosition && !state.foundUsbDevice.empty()) {
    CloseWinUsbDevice(index);
  }
}

}  // namespace

namespace {

// Makes the index's set of WinUSB interfaces unless its file is open already
// (a set left by an update whose open failed is destroyed first), and sets
// interfaceData's size field. False, with the message, when there is no set
// to find the interface in.
bool PrepareWinUsbSet(std::int32_t index) {
  TEVWinUSBInfo& info = winUsbInfo;
  DWORD error = 0;
  if (!winusbOpened[index]) {
    // A set left by an earlier update whose open failed is replaced.
    if (IsValidHandle(info.deviceInfo[index])) SetupDiDestroyDeviceInfoList(info.deviceInfo[index]);
    info.deviceInfo[index] = SetupDiGetClassDevsW(&info.interfaceGuid, nullptr, nullptr,
                                                  DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    error = GetLastError();
  }
  info.interfaceData.cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
  if (info.deviceInfo[index] == INVALID_HANDLE_VALUE) {
    DebugMessage("[DADOZI][dll] TEVWinUSBInfo.deviceInfo %d Failed , error code = %d\n", index,
                 static_cast<int>(error));
    return false;
  }
  return true;
}

}  // namespace

void OpenWinUsbDevice(std::int32_t index) {
  TEVWinUSBInfo& info = winUsbInfo;
  if (!FindPairedInterface(index)) {
    DebugMessage("[DADOZI][dll] TEVWinUSBInfo.interfaceData %d Failed , error code = %d\n", index,
                 static_cast<int>(GetLastError()));
    return;
  }
  // The whole path is opened, however long: device paths carry the "\\?\"
  // prefix, which lifts the MAX_PATH limit. The detail record stays in
  // detailData until the next open.
  std::wstring path;
  DWORD error = ERROR_SUCCESS;
  if (ReadInterfaceDetail(info.deviceInfo[index], &info.interfaceData, &info.detailData, &path,
                          &error) != PathRead::Read) {
    DebugMessage("[DADOZI][dll] TEVWinUSBInfo.detailData %d Failed , error code = %d\n", index,
                 static_cast<int>(error));
    return;
  }
  // WinUSB requires the file to be opened for overlapped I/O.
  info.intfHandle[index] =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (info.intfHandle[index] == INVALID_HANDLE_VALUE) {
    DebugMessage("[DADOZI][dll] TEVWinUSBInfo.intfHandle %d Failed , error code = %d\n", index,
                 static_cast<int>(GetLastError()));
    return;
  }
  winusbOpened[index] = true;
}

bool InitWinUsbPipes(std::int32_t index) {
  TEVWinUSBInfo& info = winUsbInfo;
  if (!winusbOpened[index]) return true;
  if (!WinUsb_Initialize(info.intfHandle[index], &info.winusbHandle[index])) {
    const DWORD error = GetLastError();
    info.winusbHandle[index] = nullptr;
    return !IsDeviceGoneError(error);
  }
  WINUSB_PIPE_INFORMATION pipe;
  if (!WinUsb_QueryPipe(info.winusbHandle[index], 0, 0, &pipe)) return true;
  info.pipeInfo[index] = pipe;
  if (pipe.PipeId & 0x80) {
    info.inPipeId[index] = pipe.PipeId;
  } else {
    info.outPipeId[index] = pipe.PipeId;
  }
  return true;
}

ChannelOpen OpenWinUsbChannel(std::int32_t index) {
  DropPairingByPosition(index);
  if (!PrepareWinUsbSet(index)) return ChannelOpen::NoSet;
  if (!winusbOpened[index]) OpenWinUsbDevice(index);
  return InitWinUsbPipes(index) ? ChannelOpen::Ready : ChannelOpen::DeviceGone;
}

void StartFrameBulk(std::int32_t index, const std::uint8_t* data, std::int32_t length,
                    HANDLE callerEvent, FrameBulkWrite* write) {
  TEVWinUSBInfo& info = winUsbInfo;
  *write = FrameBulkWrite{};
  write->handle = info.winusbHandle[index];
  write->pipeId = info.outPipeId[index];
  write->end = TransferResult::Failed;
  // Windows would refuse these writes at once; they are not made.
  if (write->handle == nullptr) {
    ReportTransferFailure(ERROR_INVALID_HANDLE);
    return;
  }
  if (write->pipeId == 0) {
    ReportTransferFailure(ERROR_INVALID_PARAMETER);
    return;
  }
  // Starting the transfer resets the event; it is signalled when it ends.
  HANDLE event = callerEvent;
  if (event == nullptr) {
    event = write->ownEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
      ReportTransferFailure(GetLastError());
      return;
    }
  }
  write->overlapped.hEvent = event;
  // WinUSB only reads the buffer; its signature just lacks the const.
  auto* bytes = const_cast<PUCHAR>(data);
  if (WinUsb_WritePipe(write->handle, write->pipeId, bytes, static_cast<ULONG>(length), nullptr,
                       &write->overlapped)) {
    write->underWay = true;
    return;
  }
  // Taken now: starting the other panels' transfers sets the last error anew.
  write->startError = GetLastError();
  write->underWay = write->startError == ERROR_IO_PENDING;
  if (!write->underWay) {
    ReportTransferFailure(write->startError);
    write->end =
        IsDeviceGoneError(write->startError) ? TransferResult::DeviceGone : TransferResult::Failed;
  }
}

TransferResult FinishFrameBulk(std::int32_t index, FrameBulkWrite* write) {
  TransferResult result = write->end;
  if (write->underWay) {
    // A transfer that does not end in time still reads the frame: it is
    // aborted and has ended before the caller may release the frame.
    DWORD error = ERROR_SUCCESS;
    switch (AwaitRequest(TRUE, winUsbInfo.intfHandle[index], &write->overlapped,
                         kBulkTransferTimeoutMs, RequestCancel{write->handle, write->pipeId},
                         &error)) {
      case RequestEnd::Completed:
        result = TransferResult::Completed;
        break;
      case RequestEnd::TimedOut:
        ReportTransferFailure(error);
        result = TransferResult::TimedOut;
        break;
      case RequestEnd::Failed:
        ReportTransferFailure(error);
        result = IsDeviceGoneError(error) ? TransferResult::DeviceGone : TransferResult::Failed;
        break;
    }
    write->underWay = false;
  }
  if (write->ownEvent != nullptr) CloseHandle(write->ownEvent);
  write->ownEvent = nullptr;
  return result;
}

TransferResult WriteFrameBulk(std::int32_t index, const std::uint8_t* data, std::int32_t length,
                              HANDLE callerEvent) {
  FrameBulkWrite write;
  StartFrameBulk(index, data, length, callerEvent, &write);
  return FinishFrameBulk(index, &write);
}

bool WinUsbReadyForFrames(std::int32_t index) {
  return winusbOpened[index] && winUsbInfo.winusbHandle[index] != nullptr &&
         winUsbInfo.outPipeId[index] != 0;
}

void FreeWinUsbHandle(std::int32_t index) {
  WINUSB_INTERFACE_HANDLE& handle = winUsbInfo.winusbHandle[index];
  if (handle == nullptr) return;
  WinUsb_Free(handle);
  // Cleared, so that no later update uses a freed handle.
  handle = nullptr;
}

void CloseWinUsbDevice(std::int32_t index) {
  TEVWinUSBInfo& info = winUsbInfo;
  FreeWinUsbHandle(index);
  if (IsValidHandle(info.intfHandle[index])) CloseHandle(info.intfHandle[index]);
  info.intfHandle[index] = nullptr;
  if (IsValidHandle(info.deviceInfo[index])) SetupDiDestroyDeviceInfoList(info.deviceInfo[index]);
  info.deviceInfo[index] = nullptr;
  // The pipe ids belong to the panel whose interface this was: the next
  // panel at the index is asked afresh, and a stale OUT pipe cannot make a
  // panel with none look ready for frames.
  info.pipeInfo[index] = WINUSB_PIPE_INFORMATION{};
  info.outPipeId[index] = 0;
  info.inPipeId[index] = 0;
  panelStates[index].pairedByPosition = false;
  winusbOpened[index] = false;
}

void ReleaseWinUsbState() {
  TEVWinUSBInfo& info = winUsbInfo;
  for (int i = 0; i < kMaxDevices; ++i) CloseWinUsbDevice(i);
  std::free(info.detailData);
  info.detailData = nullptr;
}
