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

extern PanelStream panelStreams[kMaxDevices];

// Releases what the stream at `index` holds, if one is open.
void EndPanelStream(std::int32_t index);

void EndAllPanelStreams();
