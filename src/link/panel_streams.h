// Open streams: per device index, the HID handle and completion events that a
// stream keeps between frames. While a stream is open its WinUSB interface
// handle stays in winUsbInfo.winusbHandle of its index.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "state/module_state.h"

struct PanelStream {
  bool open;
  HANDLE hidHandle;    // the panel's HID interface, for the 0x7F report after each frame
  HANDLE frameEvent;   // completion event of the frame transfers
  HANDLE reportEvent;  // completion event of the 0x7F reports
};

// Kept by this module: the library's other modules go through the functions
// below.
extern PanelStream panelStreams[kMaxDevices];

// Opens the stream at `index` with the panel's HID handle, which it owns from
// here; it has no events yet.
void BeginPanelStream(std::int32_t index, HANDLE hidHandle);

// Makes the open stream's two completion events, so that a frame creates no
// handle. False when either cannot be made.
bool MakeStreamEvents(std::int32_t index);

// The stream at `index`; `open` is false when there is none.
const PanelStream& PanelStreamAt(std::int32_t index);

// Releases what the stream at `index` holds, if one is open.
void EndPanelStream(std::int32_t index);

void EndAllPanelStreams();
