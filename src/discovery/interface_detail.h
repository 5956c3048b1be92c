// The device path of one device interface, read with the two-call detail
// query: the first call only tells the size, the second fills the record.
#pragma once

#include <string>

#include "platform/platform.h"

enum class PathRead { Read, QueryFailed, OutOfMemory };

// Reads the path of interface `interfaceData` of `set` into `path`. The
// detail record is left in `*detail`, made here after the one there is freed
// (null when none could be made); the caller frees the last one. `error`,
// when not null, receives why a read failed: the error of the size query or
// of the detail query, or ERROR_NOT_ENOUGH_MEMORY.
PathRead ReadInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData,
                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, std::wstring* path,
                             DWORD* error = nullptr);
