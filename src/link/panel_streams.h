// Open streams: per device index, the HID handle and completion events that a
// stream keeps between frames, in panelStates[index].stream. This module is
// its one writer.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "state/module_state.h"

// Opens the stream at `index` with the panel's HID handle, which it owns from
// here; it has no events yet.
void BeginPanelStream(std::int32_t index, HANDLE hidHandle);

// Makes the open stream's two completion events, so that a frame creates no
// handle. False when either cannot be made.
bool MakeStreamEvents(std::int32_t index);

// Releases what the stream at `index` holds, if one is open.
void EndPanelStream(std::int32_t index);

void EndAllPanelStreams();
