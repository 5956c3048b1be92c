// The Windows DLL against a panel on a real kernel USB stack: runs under Wine
// in the test guest (scripts/linux-usb/wine_ci.sh), where the panel is played
// on the device side of dummy_hcd and Wine's HID stack reaches it through
// hidraw. Drives the exported functions as a host does, checks the debugger
// output of each call, caught in this process, and what the panel received,
// read from the panel's own record. Unplugs and replugs the panel through the
// gadget's UDC file, and silences it through its control file. Exits non-zero
// when a check fails.
//
//   tevlcd_panel_checks.exe DLL RECORD_DIRECTORY UDC_FILE UDC_NAME
#include <windows.h>

#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "debug_capture.h"
#include "host_checks.h"
#include "panel_records.h"
#include "system_panels.h"
#include "tevlcd.h"

namespace {

using tevrealstack::Record;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kVendorId = tevrealstack::kVendorId;
constexpr std::uint16_t kProductId = tevrealstack::kProductId;
// A call that takes longer than this is taken for one that hangs; the
// slowest, an update's start-up sequence, needs well under a second.
constexpr ULONGLONG kCallBoundMs = 20000;
// The library's bound on one HID read; a read that finds no reply waits
// this long. Wine's waits may end a tick early.
constexpr ULONGLONG kReadBoundMs = 1000;
constexpr ULONGLONG kTickMs = 20;
// How long Wine may take to follow a plug or an unplug.
constexpr int kPlugLimitMs = 30000;
// The library's pauses between the start-up reports, as the panel sees
// them: arrival times on the device side carry the delivery's jitter (a
// report taken up late by the device side shortens the gap after it), while
// reports sent without a pause arrive a few milliseconds apart.
constexpr std::uint64_t kPauseNs = 100000000;
constexpr std::uint64_t kJitterNs = 40000000;

const std::string kIndexFailed = "[DADOZI][dll] Index Failed\n";
// Wine lists no WinUSB interface and its WinUSB calls are stubs: the
// interface is not found (ERROR_NO_MORE_ITEMS) and the write has no handle
// (ERROR_INVALID_HANDLE).
const std::string kWinUsbFails =
    "[DADOZI][dll] TEVWinUSBInfo.interfaceData 0 Failed , error code = 259\n"
    "[DADOZI][dll] i = 0, error code = 6\n";

struct Library {
  decltype(&CheckNumberOfSupportedDevices) count = nullptr;
  decltype(&GetLCDCapability) capability = nullptr;
  decltype(&UpdatePanelFromBuffer) update = nullptr;
};

struct Paths {
  std::string records;
  std::string udcFile;
  std::string udcName;
};

Bytes Report(Bytes head) {
  head.resize(tevrealstack::kReportBytes, 0);
  return head;
}

std::string Hex(const Bytes& bytes) {
  const std::size_t shown = bytes.size() < 8 ? bytes.size() : 8;
  return tevrealstack::HexOf(bytes.data(), shown) + "...";
}

std::string Shown(const std::string& text) {
  return text.empty() ? "(nothing)" : "\"" + text + "\"";
}

// The panel's side: what it has received since the last look, and what it
// answered.
class Panel {
 public:
  explicit Panel(const std::string& directory) : directory_(directory) {}

  // Waits up to 3 s for `wanted` more records (none: 1 s for strays; a
  // report is written down within milliseconds of the write that sent it),
  // then takes every record that came since the last look.
  std::vector<Record> Received(std::size_t wanted) {
    std::vector<Record> records;
    const int limitMs = wanted > 0 ? 3000 : 1000;
    for (int waited = 0; waited <= limitMs; waited += 50) {
      records = tevrealstack::ReadRecords(directory_);
      if (wanted > 0 && records.size() >= seen_ + wanted) break;
      Sleep(50);
    }
    std::vector<Record> fresh;
    if (records.size() > seen_)
      fresh.assign(records.begin() + static_cast<std::ptrdiff_t>(seen_), records.end());
    seen_ = records.size();
    return fresh;
  }

  // The last reply the panel sent to a report of `command`; empty if none.
  Bytes LastReplyTo(std::uint8_t command) const {
    Bytes last;
    for (const Record& reply : tevrealstack::ReadReplies(directory_)) {
      if (reply.bytes.size() > 1 && reply.bytes[1] == command) last = reply.bytes;
    }
    return last;
  }

 private:
  std::string directory_;
  std::size_t seen_ = 0;
};

const ULONGLONG programStarted = GetTickCount64();

// Runs one exported call, bounded, and gives its debugger output; `took`,
// when given, receives how long the call took.
template <typename Call>
std::string Run(const std::string& name, Call call, CheckLog& log, ULONGLONG* tookMs = nullptr) {
  MarkStep(name);
  TakeDebugOutput();
  const ULONGLONG started = GetTickCount64();
  call();
  const ULONGLONG took = GetTickCount64() - started;
  if (tookMs != nullptr) *tookMs = took;
  std::printf("       %s took %llu ms (at %llu s)\n", name.c_str(),
              static_cast<unsigned long long>(took),
              static_cast<unsigned long long>((started - programStarted) / 1000));
  log.Check(took <= kCallBoundMs, name + " returns within its bound",
            "took " + std::to_string(took) + " ms");
  std::string output = TakeDebugOutput();
  // The step marker is this program's own.
  const std::string marker = "[tevlcd-host] " + name + "\n";
  if (output.compare(0, marker.size(), marker) == 0) output.erase(0, marker.size());
  return output;
}

void ExpectReports(const std::vector<Record>& got, const std::vector<Bytes>& wanted,
                   const std::string& name, CheckLog& log) {
  std::string seen;
  bool same = got.size() == wanted.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    seen += got[i].kind == Record::Kind::Bulk ? " frame" : " report " + Hex(got[i].bytes);
    if (same && (got[i].kind != Record::Kind::Hid || got[i].bytes != wanted[i])) same = false;
  }
  log.Check(same, name, "the panel received" + (seen.empty() ? std::string(" nothing") : seen));
}

// The start-up sequence as the panel must receive it: 0xD0, then 0x51
// carrying `echo6` and `echo7`, then 0x7F, each once and in order, with the
// pauses between them.
void ExpectStartUpSequence(const std::vector<Record>& got, std::uint8_t echo6, std::uint8_t echo7,
                           const std::string& name, CheckLog& log) {
  const Bytes d0 = Report({0xEC, 0xD0});
  const Bytes r51 = Report({0xEC, 0x51, 0x20, echo6, echo7});
  const Bytes r7f = Report({0xEC, 0x7F, 0x03, 0x00, 0x84, 0x03});
  ExpectReports(got, {d0, r51, r7f}, name, log);
  if (got.size() != 3) return;
  for (std::size_t i = 1; i < 3; ++i) {
    const std::uint64_t gap = got[i].ns - got[i - 1].ns;
    log.Check(gap + kJitterNs >= kPauseNs,
              name + ": a pause of 100 ms before report " + std::to_string(i + 1),
              "the panel saw " + std::to_string(gap / 1000000) + " ms");
  }
}

// The start-up sequence of a panel that answers: 0x51 echoes bytes 6 and 7
// of the panel's reply to 0xD0.
void ExpectStartUp(Panel& panel, const std::string& name, CheckLog& log) {
  const std::vector<Record> got = panel.Received(3);
  const Bytes reply = panel.LastReplyTo(0xD0);
  log.Check(reply.size() == tevrealstack::kReportBytes, name + ": the panel answered 0xD0");
  if (reply.size() != tevrealstack::kReportBytes) return;
  ExpectStartUpSequence(got, reply[6], reply[7],
                        name + ": 0xD0, 0x51 with the reply's bytes 6 and 7, 0x7F", log);
}

// The firmware text of the panel's last 0x82 reply: up to 16 characters
// from byte 3, ending at a NUL.
std::string FirmwareSent(const Panel& panel) {
  const Bytes reply = panel.LastReplyTo(0x82);
  std::string text;
  for (std::size_t i = 3; i < reply.size() && i < 3 + 16 && reply[i] != 0; ++i) {
    text.push_back(static_cast<char>(reply[i]));
  }
  return text;
}

void CheckCountOfOne(const Library& dll, Panel& panel, const std::string& when, CheckLog& log) {
  std::int32_t count = -1;
  const std::string output = Run(
      "CheckNumberOfSupportedDevices " + when, [&] { count = dll.count(); }, log);
  log.Check(count == 1, "one panel counted " + when, "returned " + std::to_string(count));
  ExpectReports(panel.Received(1), {Report({0xEC, 0x82})},
                "the panel was asked its version " + when, log);
  const std::string firmware = FirmwareSent(panel);
  log.Check(!firmware.empty(), "the panel sent a version text " + when);
  const std::string wanted = "[DADOZI][dll] FW Verison = " + firmware + "\n";
  log.Check(output == wanted, "the version message carries the panel's text " + when,
            "wrote " + Shown(output) + ", wanted " + Shown(wanted));
}

void CheckCapability(const Library& dll, Panel& panel, CheckLog& log) {
  TiXmlDocument doc;
  const std::string output = Run(
      "GetLCDCapability", [&] { dll.capability(&doc); }, log);
  log.Check(output.empty(), "GetLCDCapability writes nothing", "wrote " + Shown(output));
  ExpectReports(panel.Received(0), {}, "GetLCDCapability sends nothing", log);
  TiXmlPrinter printer;
  doc.Accept(&printer);
  const TiXmlElement* root = doc.FirstChildElement("root");
  const TiXmlElement* device = root != nullptr ? root->FirstChildElement("device") : nullptr;
  auto text = [&](const char* name) -> std::string {
    const TiXmlElement* element = device != nullptr ? device->FirstChildElement(name) : nullptr;
    return element != nullptr && element->GetText() != nullptr ? element->GetText() : "";
  };
  const char* key = device != nullptr ? device->Attribute("key") : nullptr;
  const bool described = device != nullptr && key != nullptr &&
                         std::string(key) == "TEV MORVANE II" && text("Index") == "0" &&
                         text("format") == "RGB888" && text("width") == "320" &&
                         text("height") == "240" && device->NextSiblingElement("device") == nullptr;
  log.Check(described, "GetLCDCapability: one device, TEV MORVANE II at index 0, RGB888 320 x 240",
            "the tree:\n" + std::string(printer.CStr()));
}

void CheckUpdate(const Library& dll, Panel& panel, std::int32_t index, const std::string& wanted,
                 const std::string& name, CheckLog& log) {
  const Bytes frame(320 * 240 * 3, 0x5A);
  const std::string output = Run(
      name, [&] { dll.update(index, frame.data(), static_cast<std::int32_t>(frame.size())); }, log);
  log.Check(output == wanted, name + " writes its messages",
            "wrote " + Shown(output) + ", wanted " + Shown(wanted));
  if (wanted == kIndexFailed) ExpectReports(panel.Received(0), {}, name + " sends nothing", log);
}

// Makes the panel stay silent (or answer again), through its control file
// in the record directory.
bool SetSilent(const Paths& paths, bool silent) {
  const std::string file = paths.records + "\\" + tevrealstack::kSilentFile;
  if (!silent) return DeleteFileA(file.c_str()) != FALSE;
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

// A panel that does not answer the version query: the read ends at its
// bound, the version is empty, and the panel is still counted. Once it
// answers again, the next count reads its version: the cancelled read left
// nothing behind.
void CheckSilentPanel(const Library& dll, Panel& panel, const Paths& paths, CheckLog& log) {
  MarkStep("silent panel");
  log.Check(SetSilent(paths, true), "the panel is told to stay silent",
            "error " + std::to_string(GetLastError()));
  const std::size_t replies = tevrealstack::ReadReplies(paths.records).size();
  std::int32_t count = -1;
  ULONGLONG took = 0;
  const std::string output = Run(
      "CheckNumberOfSupportedDevices silent", [&] { count = dll.count(); }, log, &took);
  log.Check(count == 1, "one panel counted while it is silent",
            "returned " + std::to_string(count));
  log.Check(took + kTickMs >= kReadBoundMs, "the version read waited for its bound",
            "the call took " + std::to_string(took) + " ms");
  ExpectReports(panel.Received(1), {Report({0xEC, 0x82})}, "the silent panel was asked its version",
                log);
  log.Check(tevrealstack::ReadReplies(paths.records).size() == replies,
            "the silent panel answered nothing");
  const std::string wanted = "[DADOZI][dll] FW Verison = \n";
  log.Check(output == wanted, "an empty version when no reply comes",
            "wrote " + Shown(output) + ", wanted " + Shown(wanted));
  log.Check(SetSilent(paths, false), "the panel is told to answer again",
            "error " + std::to_string(GetLastError()));
  CheckCountOfOne(dll, panel, "once the panel answers again", log);
}

// Binds the gadget to the UDC (a plug) or unbinds it (an unplug).
bool WriteUdc(const Paths& paths, const std::string& text) {
  HANDLE file = CreateFileA(paths.udcFile.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool done =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  CloseHandle(file);
  return done;
}

void Unplug(const Paths& paths, CheckLog& log) {
  MarkStep("unplug");
  log.Check(WriteUdc(paths, "\n"), "unplug through " + paths.udcFile,
            "error " + std::to_string(GetLastError()));
  log.Check(WaitForSystemHidInterfaces(kVendorId, kProductId, 0, kPlugLimitMs),
            "the system no longer lists the panel");
}

void Replug(const Paths& paths, CheckLog& log) {
  MarkStep("replug");
  log.Check(WriteUdc(paths, paths.udcName + "\n"), "replug through " + paths.udcFile,
            "error " + std::to_string(GetLastError()));
  log.Check(WaitForSystemHidInterfaces(kVendorId, kProductId, 1, kPlugLimitMs),
            "the system lists the panel again");
}

void CheckUnplugAndReplug(const Library& dll, Panel& panel, const Paths& paths, CheckLog& log) {
  Unplug(paths, log);
  std::int32_t count = -1;
  const std::string output = Run(
      "CheckNumberOfSupportedDevices unplugged", [&] { count = dll.count(); }, log);
  log.Check(count == 0 && output.empty(), "no panel counted after the unplug",
            "returned " + std::to_string(count) + ", wrote " + Shown(output));
  CheckUpdate(dll, panel, 0, kIndexFailed, "UpdatePanelFromBuffer(0) unplugged", log);

  Replug(paths, log);
  CheckCountOfOne(dll, panel, "after the replug", log);
  // A new device: the start-up sequence goes to it again.
  CheckUpdate(dll, panel, 0, kWinUsbFails, "UpdatePanelFromBuffer(0) after the replug", log);
  ExpectStartUp(panel, "the replugged panel's start-up sequence", log);
}

// A replug that only counts saw: the count while the panel was away let it
// go, so the update after the replug starts the new device up. Under Wine
// the WinUSB interface never opens, so no dead interface file would tell
// the update that the panel is another one.
void CheckReplugSeenOnlyByCounts(const Library& dll, Panel& panel, const Paths& paths,
                                 CheckLog& log) {
  Unplug(paths, log);
  std::int32_t count = -1;
  const std::string output = Run(
      "CheckNumberOfSupportedDevices unplugged, no update", [&] { count = dll.count(); }, log);
  log.Check(count == 0 && output.empty(), "no panel counted while it is away",
            "returned " + std::to_string(count) + ", wrote " + Shown(output));
  Replug(paths, log);
  CheckCountOfOne(dll, panel, "after a replug seen only by counts", log);
  CheckUpdate(dll, panel, 0, kWinUsbFails,
              "UpdatePanelFromBuffer(0) after a replug seen only by counts", log);
  ExpectStartUp(panel, "the start-up sequence after a replug seen only by counts", log);
}

// A new panel that answers nothing: its reply to 0xD0 is waited for up to
// the read's bound, and 0x51 then carries zeros where the echo would be. An
// update while the panel is away lets the library know that it went (the
// replugged panel has the same path).
void CheckSilentStartUp(const Library& dll, Panel& panel, const Paths& paths, CheckLog& log) {
  Unplug(paths, log);
  CheckUpdate(dll, panel, 0, kIndexFailed, "UpdatePanelFromBuffer(0) unplugged again", log);
  log.Check(SetSilent(paths, true), "the replugged panel is told to stay silent",
            "error " + std::to_string(GetLastError()));
  Replug(paths, log);
  std::int32_t count = -1;
  const std::string output = Run(
      "CheckNumberOfSupportedDevices silent after a replug", [&] { count = dll.count(); }, log);
  log.Check(count == 1 && output == "[DADOZI][dll] FW Verison = \n",
            "the silent replugged panel is counted, with an empty version",
            "returned " + std::to_string(count) + ", wrote " + Shown(output));
  ExpectReports(panel.Received(1), {Report({0xEC, 0x82})},
                "the silent replugged panel was asked its version", log);

  const Bytes frame(320 * 240 * 3, 0x5A);
  ULONGLONG took = 0;
  const std::string name = "UpdatePanelFromBuffer(0) silent";
  const std::string updateOutput = Run(
      name, [&] { dll.update(0, frame.data(), static_cast<std::int32_t>(frame.size())); }, log,
      &took);
  log.Check(updateOutput == kWinUsbFails, name + " writes its messages",
            "wrote " + Shown(updateOutput) + ", wanted " + Shown(kWinUsbFails));
  log.Check(took + kTickMs >= kReadBoundMs + 2 * kPauseNs / 1000000,
            name + ": the 0xD0 reply was waited for up to its bound",
            "the call took " + std::to_string(took) + " ms");
  ExpectStartUpSequence(panel.Received(3), 0, 0,
                        "the silent panel's start-up sequence: 0xD0, 0x51 with zeros, 0x7F", log);
  log.Check(SetSilent(paths, false), "the panel is told to answer again",
            "error " + std::to_string(GetLastError()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s DLL RECORD_DIRECTORY UDC_FILE UDC_NAME\n", argv[0]);
    return 2;
  }
  const Paths paths = {argv[2], argv[3], argv[4]};
  StartDebugCapture();
  CheckLog log;

  // No panel in the system's own list: nothing below could show anything.
  const bool listed = WaitForSystemHidInterfaces(kVendorId, kProductId, 1, kPlugLimitMs);
  log.Check(listed, "the system lists one HID interface of vid_0b05&pid_1988",
            "it lists " + std::to_string(CountSystemHidInterfaces(kVendorId, kProductId)));
  HMODULE module = listed ? LoadLibraryA(argv[1]) : nullptr;
  if (listed) {
    log.Check(module != nullptr, std::string("LoadLibrary ") + argv[1],
              "error " + std::to_string(GetLastError()));
  }
  if (module != nullptr) {
    Library dll;
    dll.count = reinterpret_cast<decltype(dll.count)>(
        reinterpret_cast<void*>(GetProcAddress(module, "CheckNumberOfSupportedDevices")));
    dll.capability = reinterpret_cast<decltype(dll.capability)>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetLCDCapability")));
    dll.update = reinterpret_cast<decltype(dll.update)>(
        reinterpret_cast<void*>(GetProcAddress(module, "UpdatePanelFromBuffer")));
    log.Check(dll.count != nullptr && dll.capability != nullptr && dll.update != nullptr,
              "the exports are there");
    if (dll.count != nullptr && dll.capability != nullptr && dll.update != nullptr) {
      Panel panel(paths.records);
      CheckCountOfOne(dll, panel, "at the start", log);
      CheckCapability(dll, panel, log);
      CheckUpdate(dll, panel, 0, kWinUsbFails, "UpdatePanelFromBuffer(0)", log);
      ExpectStartUp(panel, "the start-up sequence", log);
      for (const std::int32_t bad : {-1, 1, 256}) {
        CheckUpdate(dll, panel, bad, kIndexFailed,
                    "UpdatePanelFromBuffer(" + std::to_string(bad) + ")", log);
      }
      CheckUpdate(dll, panel, TEVLCD_ALL_PANELS, kWinUsbFails, "UpdatePanelFromBuffer(255)", log);
      ExpectReports(panel.Received(0), {},
                    "UpdatePanelFromBuffer(255): no second start-up sequence", log);
      CheckSilentPanel(dll, panel, paths, log);
      CheckUnplugAndReplug(dll, panel, paths, log);
      CheckReplugSeenOnlyByCounts(dll, panel, paths, log);
      CheckSilentStartUp(dll, panel, paths, log);
    }
    FreeLibrary(module);
  }
  std::printf("%d passed, %d failed\n", log.passes(), log.failures());
  return log.failures() == 0 ? 0 : 1;
}
