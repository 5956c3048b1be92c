// The exported functions, reached as a host reaches them: LoadLibrary
// and GetProcAddress by their plain names. Without a panel the library must
// count none, describe none, and turn an update away with its one message.
#include <windows.h>

#include <tinyxml.h>

#include <cstdint>
#include <cstring>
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
using SendStreamFramesFn = decltype(&SendStreamFrames);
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

// A host's hook on the debug output: a vectored exception handler that
// catches the exception OutputDebugStringA raises (its two parameters are
// the text's length and its address) and, for each of the library's
// messages, calls every export back from inside the call that wrote it, on
// that call's thread.
constexpr DWORD kDebugPrint = 0x40010006;

struct Exports {
  CheckNumberOfSupportedDevicesFn countDevices;
  GetLCDCapabilityFn getCapability;
  UpdatePanelFromBufferFn updatePanel;
  OpenPanelStreamFn openStream;
  SendStreamFrameFn sendFrame;
  ClosePanelStreamFn closeStream;
  GetPanelInfoFn getInfo;
};
const Exports* hookExports = nullptr;
DWORD hookThread = 0;
int hookRuns = 0;
std::string hookWrong;  // what a call from the hook gave that it should not

void Expect(bool right, const std::string& what) {
  if (!right && hookWrong.empty()) hookWrong = what;
}

LONG CALLBACK CallBackFromDebugOutput(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode != kDebugPrint || record->NumberParameters < 2 ||
      hookExports == nullptr || GetCurrentThreadId() != hookThread) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  if (text == nullptr || std::strncmp(text, "[DADOZI][dll] ", 14) != 0) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  ++hookRuns;
  const Exports& e = *hookExports;
  const std::uint8_t byte = 0;
  const std::int32_t count = e.countDevices();
  Expect(count == 0, "CheckNumberOfSupportedDevices gave " + std::to_string(count));
  TiXmlDocument doc;
  e.getCapability(&doc);
  Expect(doc.FirstChild() == nullptr, "GetLCDCapability appended to the document");
  // Refused, with one more message the first time: that one reaches this
  // hook again, and the update made from there writes nothing.
  e.updatePanel(0, &byte, 1);
  const std::int32_t opened = e.openStream(0);
  Expect(opened == TEVLCD_ERROR_REENTERED, "OpenPanelStream gave " + std::to_string(opened));
  const std::int32_t sent = e.sendFrame(0, &byte, 1);
  Expect(sent == TEVLCD_ERROR_REENTERED, "SendStreamFrame gave " + std::to_string(sent));
  const std::int32_t closed = e.closeStream(0);
  Expect(closed == TEVLCD_ERROR_REENTERED, "ClosePanelStream gave " + std::to_string(closed));
  TevlcdPanelInfo info = {};
  info.size = sizeof info;
  const std::int32_t described = e.getInfo(0, &info);
  Expect(described == TEVLCD_ERROR_REENTERED, "GetPanelInfo gave " + std::to_string(described));
  // The system's own handling goes on: the text still reaches a debugger.
  return EXCEPTION_CONTINUE_SEARCH;
}

// Without a panel an update writes its one message, which the hook meets;
// every call made from there must return at once instead of waiting for the
// lock its own thread holds.
void CheckCallsFromTheDebugOutput(const Exports& exports, CheckLog& log) {
  MarkStep("calls from a hook on the debug output");
  hookExports = &exports;
  hookThread = GetCurrentThreadId();
  PVOID handler = AddVectoredExceptionHandler(1, CallBackFromDebugOutput);
  const std::uint8_t byte = 0;
  exports.updatePanel(0, &byte, 1);
  RemoveVectoredExceptionHandler(handler);
  hookExports = nullptr;
  log.Check(hookRuns == 2 && hookWrong.empty(),
            "calls from the debug output's hook return at once, refused",
            "the hook ran " + std::to_string(hookRuns) + " times" +
                (hookWrong.empty() ? "" : "; " + hookWrong));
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
  auto sendFrames = Lookup<SendStreamFramesFn>(library, "SendStreamFrames", log);
  if (sendFrames != nullptr) {
    const std::uint8_t byte = 0;
    const TevlcdStreamFrame frames[2] = {{0, &byte, 1}, {-1, &byte, 1}};
    std::int32_t results[2] = {-1, -1};
    const std::int32_t sent = sendFrames(frames, 2, results);
    log.Check(sent == TEVLCD_ERROR_NOT_OPEN && results[0] == TEVLCD_ERROR_NOT_OPEN &&
                  results[1] == TEVLCD_ERROR_BAD_ARGUMENT,
              "SendStreamFrames: no stream, and a bad index",
              "returned " + std::to_string(sent) + ", results " + std::to_string(results[0]) +
                  " and " + std::to_string(results[1]));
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
  if (countDevices != nullptr && getCapability != nullptr && updatePanel != nullptr &&
      openStream != nullptr && sendFrame != nullptr && closeStream != nullptr &&
      getInfo != nullptr) {
    const Exports exports = {countDevices, getCapability, updatePanel, openStream,
                             sendFrame,    closeStream,   getInfo};
    CheckCallsFromTheDebugOutput(exports, log);
  }
  // Unloading runs the library's teardown; the document that held its nodes
  // is gone by now.
  FreeLibrary(library);
}
