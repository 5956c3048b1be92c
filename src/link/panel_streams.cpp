#include "link/panel_streams.h"

#include "link/winusb_channel.h"

PanelStream panelStreams[kMaxDevices] = {};

void EndPanelStream(std::int32_t index) {
  PanelStream& stream = panelStreams[index];
  if (!stream.open) return;
  FreeWinUsbHandle(index);
  if (IsValidHandle(stream.hidHandle)) CloseHandle(stream.hidHandle);
  if (IsValidHandle(stream.frameEvent)) CloseHandle(stream.frameEvent);
  if (IsValidHandle(stream.reportEvent)) CloseHandle(stream.reportEvent);
  stream = PanelStream{false, INVALID_HANDLE_VALUE, nullptr, nullptr};
}

void EndAllPanelStreams() {
  for (std::int32_t index = 0; index < kMaxDevices; ++index) EndPanelStream(index);
}
