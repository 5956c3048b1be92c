#include "discovery/interface_detail.h"

#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <new>

namespace {

PathRead Failed(PathRead read, DWORD reason, DWORD* error) {
  if (error != nullptr) *error = reason;
  return read;
}

}  // namespace

PathRead ReadInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData,
                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, std::wstring* path,
                             DWORD* error) {
  // The size query is expected to fail with ERROR_INSUFFICIENT_BUFFER.
  DWORD requiredSize = 0;
  const BOOL sized =
      SetupDiGetDeviceInterfaceDetailW(set, interfaceData, nullptr, 0, &requiredSize, nullptr);
  const DWORD sizeError = sized ? ERROR_SUCCESS : GetLastError();
  std::free(*detail);
  *detail = nullptr;
  // A size that cannot even hold the record and one character means the
  // query failed; nothing smaller is ever allocated or filled.
  if (sized || sizeError != ERROR_INSUFFICIENT_BUFFER ||
      requiredSize < kDetailPathOffset + sizeof(WCHAR)) {
    return Failed(PathRead::QueryFailed, sizeError, error);
  }
  // Never smaller than the record itself, whatever size was reported.
  const std::size_t bufferSize = requiredSize > sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)
                                     ? requiredSize
                                     : sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  *detail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(std::calloc(1, bufferSize));
  if (*detail == nullptr) return Failed(PathRead::OutOfMemory, ERROR_NOT_ENOUGH_MEMORY, error);
  // The size field holds the size of the fixed part of the record, which
  // differs between 32-bit and 64-bit processes.
  (*detail)->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!SetupDiGetDeviceInterfaceDetailW(set, interfaceData, *detail, static_cast<DWORD>(bufferSize),
                                        nullptr, nullptr)) {
    return Failed(PathRead::QueryFailed, error != nullptr ? GetLastError() : 0, error);
  }
  // The path ends at its NUL, and never beyond the buffer.
  const std::size_t capacity = (bufferSize - kDetailPathOffset) / sizeof(WCHAR);
  try {
    path->assign((*detail)->DevicePath, wcsnlen((*detail)->DevicePath, capacity));
  } catch (const std::bad_alloc&) {
    return Failed(PathRead::OutOfMemory, ERROR_NOT_ENOUGH_MEMORY, error);
  }
  return PathRead::Read;
}
