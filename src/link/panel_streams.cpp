/*
 * Keeps one entry per index: BeginPanelStream fills it, MakeStreamEvents adds the events, and
 * EndPanelStream releases what it holds and resets it.
 */
#include "link/panel_streams.h"

#include "link/winusb_channel.h"

PanelStream panelStreams[kMaxDevices] = {};

void BeginPanelStream(std::int32_t index, HANDLE hidHandle) {
  // Overwrites the entry without closing anything, so an earlier stream here must have ended.
  panelStreams[index] = PanelStream{true, hidHandle, nullptr, nullptr};
}

bool MakeStreamEvents(std::int32_t index) {
  PanelStream& stream = panelStreams[index];
  stream.frameEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stream.frameEvent != nullptr)
    stream.reportEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // When only the second event fails, the first stays in the entry until EndPanelStream closes it.
  return stream.reportEvent != nullptr;
}

const PanelStream& PanelStreamAt(std::int32_t index) { return panelStreams[index]; }

void EndPanelStream(std::int32_t index) {
  PanelStream& stream = panelStreams[index];
  if (!stream.open) return;
  FreeWinUsbHandle(index);
  if (IsValidHandle(stream.hidHandle)) CloseHandle(stream.hidHandle);
  if (IsValidHandle(stream.frameEvent)) CloseHandle(stream.frameEvent);
  if (IsValidHandle(stream.reportEvent)) CloseHandle(stream.reportEvent);
  // With `open` false, a repeated call closes nothing twice.
  stream = PanelStream{false, INVALID_HANDLE_VALUE, nullptr, nullptr};
}

void EndAllPanelStreams() {
  for (std::int32_t index = 0; index < kMaxDevices; ++index) EndPanelStream(index);
}
