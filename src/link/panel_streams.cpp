#include "link/panel_streams.h"

#include "link/winusb_channel.h"

void BeginPanelStream(std::int32_t index, HANDLE hidHandle) {
  panelStates[index].stream = PanelStream{true, hidHandle, nullptr, nullptr};
}

bool MakeStreamEvents(std::int32_t index) {
  PanelStream& stream = panelStates[index].stream;
  stream.frameEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stream.frameEvent != nullptr)
    stream.reportEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return stream.reportEvent != nullptr;
}

void EndPanelStream(std::int32_t index) {
  PanelStream& stream = panelStates[index].stream;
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
