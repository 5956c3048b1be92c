// Files on hidraw nodes: one output report per write, one input report per
// read, and the device's IDs.
#pragma once

#include <string>

#include "platform/platform.h"

struct HidFile {
  int fd;
  bool overlapped;  // opened with FILE_FLAG_OVERLAPPED
};

// INVALID_HANDLE_VALUE with the error set when the node does not open.
HANDLE OpenHidFile(const std::string& path, DWORD desiredAccess, DWORD flags);

// Cancels what is under way on the file, closes the node and releases it.
void CloseHidFile(HANDLE handle, HidFile* file);
