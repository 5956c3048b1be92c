// The exported functions, reached as a host reaches them: LoadLibrary
// and GetProcAddress by their plain names. Without a panel the library must
// count none, describe none, and turn an update away with its one message.
#include <windows.h>

#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_checks.h"
#include "tevlcd.h"

namespace {

using CheckNumberOfSupportedDevicesFn = decltype(&CheckNumberOfSupportedDevices);
using GetLCDCapabilityFn = decltype(&GetLCDCapability);
using UpdatePanelFromBufferFn = decltype(&UpdatePanelFromBuffer);
using OpenPanelStreamFn = decltype(&OpenPanelStream);
using SendStreamFrameFn = decltype(&SendStreamFrame);
using ClosePanelStreamFn = decltype(&ClosePanelStream);
using GetPanelInfoFn = decltype(&GetPanelInfo);

// One frame of the supported model: 320 x 240 pixels, three bytes each.
constexpr std::size_t kFrameBytes = 320 * 240 * 3;

template <typename Fn>
Fn Lookup(HMODULE library, const char* name, CheckLog& log) {
  FARPROC entry = GetProcAddress(library, name);
  log.Check(entry != nullptr, std::string("export ") + name,
            "GetProcAddress error " + std::to_string(GetLastError()));
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(entry));
}

std::string Printed(const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return printer.Str();
}

void CheckCapabilityDocument(GetLCDCapabilityFn getCapability, CheckLog& log) {
  MarkStep("GetLCDCapability");
  // The document is the host's, and so is its destruction, which frees the
  // nodes the library made.
  TiXmlDocument doc;
  getCapability(&doc);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
      "<root />\n";
  const std::string printed = Printed(doc);
  log.Check(printed == expected, "GetLCDCapability: declaration and empty root",
            "printed:\n" + printed);
}

}  // namespace

void RunExportedEntryChecks(const char* dllPath, CheckLog& log) {
  HMODULE library = LoadLibraryA(dllPath);
  log.Check(library != nullptr, std::string("LoadLibrary ") + dllPath,
            "error " + std::to_string(GetLastError()));
  if (library == nullptr) return;

  auto countDevices =
      Lookup<CheckNumberOfSupportedDevicesFn>(library, "CheckNumberOfSupportedDevices", log);
  auto getCapability = Lookup<GetLCDCapabilityFn>(library, "GetLCDCapability", log);
  auto updatePanel = Lookup<UpdatePanelFromBufferFn>(library, "UpdatePanelFromBuffer", log);

  if (countDevices != nullptr) {
    MarkStep("CheckNumberOfSupportedDevices");
    const std::int32_t count = countDevices();
    log.Check(count == 0, "CheckNumberOfSupportedDevices: no panel",
              "returned " + std::to_string(count));
  }
  if (getCapability != nullptr) CheckCapabilityDocument(getCapability, log);
  if (updatePanel != nullptr) {
    // What these calls may write, and may not, shows in the debugger output.
    const std::vector<std::uint8_t> frame(kFrameBytes, 0x5A);
    MarkStep("UpdatePanelFromBuffer(0)");
    updatePanel(0, frame.data(), static_cast<std::int32_t>(frame.size()));
    MarkStep("UpdatePanelFromBuffer(255)");
    updatePanel(TEVLCD_ALL_PANELS, frame.data(), static_cast<std::int32_t>(frame.size()));
  }
  // Without a panel a stream does not open, and says why in its result.
  auto openStream = Lookup<OpenPanelStreamFn>(library, "OpenPanelStream", log);
  auto sendFrame = Lookup<SendStreamFrameFn>(library, "SendStreamFrame", log);
  auto closeStream = Lookup<ClosePanelStreamFn>(library, "ClosePanelStream", log);
  if (openStream != nullptr && sendFrame != nullptr && closeStream != nullptr) {
    const std::uint8_t byte = 0;
    const std::int32_t opened = openStream(0);
    log.Check(opened == TEVLCD_ERROR_NO_SUCH_PANEL, "OpenPanelStream: no panel",
              "returned " + std::to_string(opened));
    const std::int32_t sent = sendFrame(0, &byte, 1);
    log.Check(sent == TEVLCD_ERROR_NOT_OPEN, "SendStreamFrame: no stream",
              "returned " + std::to_string(sent));
    const std::int32_t refused = openStream(-1);
    log.Check(refused == TEVLCD_ERROR_BAD_ARGUMENT, "OpenPanelStream: bad index",
              "returned " + std::to_string(refused));
    const std::int32_t closed = closeStream(0);
    log.Check(closed == TEVLCD_ERROR_NOT_OPEN, "ClosePanelStream: no stream",
              "returned " + std::to_string(closed));
  }
  // Without a panel there is nothing to describe; a struct of an unknown
  // size is turned away before anything is written.
  auto getInfo = Lookup<GetPanelInfoFn>(library, "GetPanelInfo", log);
  if (getInfo != nullptr) {
    TevlcdPanelInfo info = {};
    info.size = sizeof info;
    const std::int32_t none = getInfo(0, &info);
    log.Check(none == TEVLCD_ERROR_NO_SUCH_PANEL, "GetPanelInfo: no panel",
              "returned " + std::to_string(none));
    info.size = sizeof info - 1;
    const std::int32_t small = getInfo(0, &info);
    log.Check(small == TEVLCD_ERROR_BAD_ARGUMENT, "GetPanelInfo: struct too small",
              "returned " + std::to_string(small));
  }
  // Unloading runs the library's teardown; the document that held its nodes
  // is gone by now.
  FreeLibrary(library);
}
