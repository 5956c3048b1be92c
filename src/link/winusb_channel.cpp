#include "link/winusb_channel.h"

#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>

namespace {

constexpr std::size_t kDetailPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);

void ReportTransferFailure(DWORD error) {
  DebugMessage("[DADOZI][dll] i = %d, error code = %d\n", 0, static_cast<int>(error));
}

}  // namespace

void OpenWinUsbDevice(std::int32_t index) {
  TEVWinUSBInfo& info = winUsbInfo;
  if (!SetupDiEnumDeviceInterfaces(info.deviceInfo[index], nullptr, &info.interfaceGuid,
                                   static_cast<DWORD>(index), &info.interfaceData)) {
    DebugMessage("[DADOZI][dll] TEVWinUSBInfo.interfaceData %d Failed , error code = %d\n", index,
                 static_cast<int>(GetLastError()));
    return;
  }
  // The first query only tells the size; it is expected to fail.
  DWORD requiredSize = 0;
  SetupDiGetDeviceInterfaceDetailW(info.deviceInfo[index], &info.interfaceData, nullptr, 0,
                                   &requiredSize, nullptr);
  const DWORD sizeError = GetLastError();
  std::free(info.detailData);
  info.detailData = nullptr;
  // A size that cannot even hold the record and one character means the query
  // failed; nothing smaller is ever allocated or filled.
  if (requiredSize < kDetailPathOffset + sizeof(WCHAR)) {
    DebugMessage("[DADOZI][dll] TEVWinUSBInfo.detailData %d Failed , error code = %d\n", index,
                 static_cast<int>(sizeError));
    return;
  }
  info.detailData = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(std::malloc(requiredSize));
  if (info.detailData == nullptr) {
    DebugMessage("[DADOZI][dll] TEVWinUSBInfo.detailData %d Failed , error code = %d\n", index,
                 static_cast<int>(GetLastError()));
    return;
  }
  info.detailData->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!SetupDiGetDeviceInterfaceDetailW(info.deviceInfo[index], &info.interfaceData,
                                        info.detailData, requiredSize, nullptr, nullptr)) {
    DebugMessage("[DADOZI][dll] TEVWinUSBInfo.detailData %d Failed , error code = %d\n", index,
                 static_cast<int>(GetLastError()));
    return;
  }
  // The whole path is opened, however long: device paths carry the "\\?\"
  // prefix, which lifts the MAX_PATH limit.
  const std::size_t capacity = (requiredSize - kDetailPathOffset) / sizeof(WCHAR);
  std::wstring path;
  try {
    path.assign(info.detailData->DevicePath, wcsnlen(info.detailData->DevicePath, capacity));
  } catch (const std::bad_alloc&) {
    DebugMessage("[DADOZI][dll] TEVWinUSBInfo.detailData %d Failed , error code = %d\n", index,
                 ERROR_NOT_ENOUGH_MEMORY);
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

void InitWinUsbPipes(std::int32_t index) {
  TEVWinUSBInfo& info = winUsbInfo;
  if (!winusbOpened[index]) return;
  if (!WinUsb_Initialize(info.intfHandle[index], &info.winusbHandle[index])) {
    info.winusbHandle[index] = nullptr;
    return;
  }
  WINUSB_PIPE_INFORMATION pipe;
  if (!WinUsb_QueryPipe(info.winusbHandle[index], 0, 0, &pipe)) return;
  info.pipeInfo[index] = pipe;
  if (pipe.PipeId & 0x80) {
    info.inPipeId[index] = pipe.PipeId;
  } else {
    info.outPipeId[index] = pipe.PipeId;
  }
}

bool WriteFrameBulk(std::int32_t index, const std::uint8_t* data, std::int32_t length) {
  TEVWinUSBInfo& info = winUsbInfo;
  WINUSB_INTERFACE_HANDLE handle = info.winusbHandle[index];
  const UCHAR pipeId = info.outPipeId[index];
  // Windows would refuse these writes at once; they are not made.
  if (handle == nullptr) {
    ReportTransferFailure(ERROR_INVALID_HANDLE);
    return false;
  }
  if (pipeId == 0) {
    ReportTransferFailure(ERROR_INVALID_PARAMETER);
    return false;
  }
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    ReportTransferFailure(GetLastError());
    return false;
  }
  OVERLAPPED overlapped = {};
  overlapped.hEvent = event;
  // WinUSB only reads the buffer; its signature just lacks the const.
  auto* bytes = const_cast<PUCHAR>(data);
  bool completed = false;
  if (WinUsb_WritePipe(handle, pipeId, bytes, static_cast<ULONG>(length), nullptr, &overlapped) ||
      GetLastError() == ERROR_IO_PENDING) {
    DWORD transferred = 0;
    if (WaitForSingleObject(event, kBulkTransferTimeoutMs) == WAIT_OBJECT_0) {
      completed = GetOverlappedResult(info.intfHandle[index], &overlapped, &transferred, FALSE) != FALSE;
      if (!completed) ReportTransferFailure(GetLastError());
    } else {
      // The transfer still reads the frame: abort it and wait until it has
      // ended before the caller may release the frame.
      WinUsb_AbortPipe(handle, pipeId);
      GetOverlappedResult(info.intfHandle[index], &overlapped, &transferred, TRUE);
      ReportTransferFailure(ERROR_SEM_TIMEOUT);
    }
  } else {
    ReportTransferFailure(GetLastError());
  }
  CloseHandle(event);
  return completed;
}

void FreeWinUsbHandle(std::int32_t index) {
  WINUSB_INTERFACE_HANDLE& handle = winUsbInfo.winusbHandle[index];
  if (handle == nullptr) return;
  WinUsb_Free(handle);
  // Cleared, so that no later update uses a freed handle.
  handle = nullptr;
}

void ReleaseWinUsbState() {
  TEVWinUSBInfo& info = winUsbInfo;
  for (int i = 0; i < kMaxDevices; ++i) {
    FreeWinUsbHandle(i);
    if (IsValidHandle(info.intfHandle[i])) CloseHandle(info.intfHandle[i]);
    info.intfHandle[i] = nullptr;
    if (IsValidHandle(info.deviceInfo[i])) SetupDiDestroyDeviceInfoList(info.deviceInfo[i]);
    info.deviceInfo[i] = nullptr;
    winusbOpened[i] = false;
  }
  std::free(info.detailData);
  info.detailData = nullptr;
}
