// The simulated device world.
//
// libtevsim defines every platform function of platform.h over a world that a
// test (or the command-line host) builds, drives and inspects through this
// header. It behaves as Windows does where the library relies on it, and
// records every call in a trace with its virtual time. Nothing here sleeps:
// Sleep and every bounded wait advance a virtual clock at once.
//
// The world lives in libtevsim.so, which stays loaded while the library under
// test is loaded and unloaded around it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/panel_ids.h"

namespace tevsim {

using Micros = std::uint64_t;  // virtual time, microseconds since reset()
using Report = std::array<std::uint8_t, 65>;

// The IDs a panel of the world carries, the ones the library looks for.
using ::kPanelProductId;
using ::kPanelVendorId;

// One platform call that a test makes fail. Operations are named as the
// platform functions are ("CreateFileW", "ReadFile", "WinUsb_WritePipe", ...).
enum class FaultKind {
  Error,       // the call fails at once with `error` (handle calls return their failure value)
  NeverEnds,   // a read, write or bulk transfer never ends (a synchronous one is a hang);
               // no effect on other calls
  DeviceGone,  // the device the call addresses is unplugged just before the call
};

struct Fault {
  std::string operation;
  // 1-based count among the calls of that operation (on `path`, if set) since
  // the fault was set; 0 = every call.
  int occurrence = 1;
  FaultKind kind = FaultKind::Error;
  std::uint32_t error = 31;  // ERROR_GEN_FAILURE; for CM_ calls, the CONFIGRET returned
  std::wstring path;         // when not empty, only calls on this device path count
};

// What a panel received, in arrival order.
struct Received {
  enum class Channel { HidReport, Bulk } channel;
  Micros at;
  std::uint8_t pipeId;              // the bulk pipe, 0 for HID reports
  std::vector<std::uint8_t> bytes;  // a whole report or a whole transfer
};

struct PanelConfig {
  // Empty: a generated Windows-like path, which addPanel writes back here
  // (as replug does with new paths), so that panel(id).config names them.
  std::wstring hidPath;
  std::wstring winusbPath;
  std::uint8_t pipeId = 0x01;  // pipe 0 of alternate setting 0 of the WinUSB interface
  // The input report the panel sends in answer to an output report with this
  // command byte (byte 1). Defaults, with report ID 0xEC and the command byte
  // in bytes 0 and 1: 0xD0 -> bytes 6,7 = 0x12,0x34; 0x82 -> bytes 3.. =
  // "1.02"; other commands get no answer. Every open HID handle on the panel
  // gets its own copy of an answer.
  std::vector<std::pair<std::uint8_t, Report>> replies;
  bool answers = true;        // false: the panel reads every report and never sends one
  Micros replyDelay = 0;      // from the request reaching the panel to its reply reaching the host
  bool hidOpenFails = false;  // CreateFileW on the HID path fails (ERROR_ACCESS_DENIED)
};

struct Panel {
  int id;
  PanelConfig config;
  bool present = true;
  std::vector<Received> received;
  // The input reports it sent, stamped with the time they reached the host;
  // kept, like `received`, across unplug and replug.
  std::vector<Received> sent;

  std::vector<Received> hidReports() const;
  std::vector<Received> bulkTransfers() const;
};

// A non-panel HID device: one device-information element with one or more
// HID interfaces, all with the same IDs.
struct HidDeviceConfig {
  std::uint16_t vendorId = 0x046D;
  std::uint16_t productId = 0xC077;
  std::vector<std::wstring> paths;  // empty: one generated path
  bool heldExclusively = false;     // CreateFileW fails with ERROR_SHARING_VIOLATION
  bool attributesFail = false;      // HidD_GetAttributes fails
  bool detailQueryFails = false;    // SetupDiGetDeviceInterfaceDetailW fails for its interfaces
};

struct TraceEvent {
  Micros at;              // when the call began
  std::string operation;  // platform function name
  std::string arguments;  // readable: path, flags, sizes, pipe id ...
  std::string result;     // readable: "TRUE", "FALSE err=31", "0x1008", ...
  // Report bytes or debug text where there are any. A bulk transfer keeps
  // only its first kTracedBulkBytes here (the panel's `received` has them
  // all), so that tracing a frame copies no frame.
  std::vector<std::uint8_t> data;
  std::size_t dataLength = 0;  // the bytes the call carried, `data` or more
};
constexpr std::size_t kTracedBulkBytes = 64;

// The trace as text, one call a line: time, operation, arguments, result,
// and the first bytes of the data.
std::string formatTrace(const std::vector<TraceEvent>& events);

struct OpenHandle {
  std::string kind;   // "hid", "winusb-file", "event", "devinfo", "winusb"
  std::wstring path;  // for files
};

// Threads may call the platform functions at once: each call holds the
// world's lock, and each thread has its own last error. The World functions
// that return a copy or change the world take the lock too; those that return
// a reference (panel, panels, trace, misuse) are for a test that reads them
// while no other thread calls in.
class World {
 public:
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Empties the world: no devices, no faults, no handles, an empty trace, time 0.
  void reset();

  // --- building
  int addPanel(PanelConfig config = {});  // returns the panel id: 0, 1, ...
  void addHidDevice(HidDeviceConfig config = {});
  // References stay valid until the next addPanel.
  Panel& panel(int id);
  const std::vector<Panel>& panels() const;
  void unplug(int panelId);  // both interfaces vanish; open handles go dead
  // A new device (fresh state, new device-tree nodes); new paths unless samePath. Handles
  // opened before stay dead.
  void replug(int panelId, bool samePath = true);
  // The order in which the WinUSB interfaces are listed, by panel id; default: the order of
  // addPanel. Once set, only the panels named have a WinUSB interface listed.
  void setWinUsbOrder(std::vector<int> panelIds);
  // SetupDiGetClassDevsW for the HID class (or the WinUSB class) fails with this error.
  void setHidSetUnavailable(std::optional<std::uint32_t> error);
  void setWinUsbSetUnavailable(std::optional<std::uint32_t> error);

  // --- faults and moments
  void addFault(Fault fault);
  void clearFaults();
  // Drops what has been recorded so far (the trace, the debug messages, what
  // the panels received and sent) and keeps everything else: for long runs,
  // such as benchmarks, whose records would otherwise grow without bound.
  void clearRecords();
  // Hands over what the panel received and sent since its records were last
  // dropped, by swapping them into `received` and `sent`, without a copy;
  // what those held goes, its byte buffers kept for later transfers.
  void takeRecords(int panelId, std::vector<Received>& received, std::vector<Received>& sent);
  // Gives a byte buffer back, for a later transfer to land in.
  void recycle(std::vector<std::uint8_t>&& bytes);
  // Runs `action` just before the occurrence-th call of `operation` (1-based,
  // counted from now), before any fault of that call applies.
  void at(const std::string& operation, int occurrence, std::function<void()> action);
  // Calls `hook` with the text of every OutputDebugStringA once it has been
  // recorded, on the calling thread and inside that call, as a host's hook on
  // the debugger output is called on Windows; it may call back into the
  // library. Empty: none. reset() removes it.
  void setDebugOutputHook(std::function<void(const std::string&)> hook);

  // --- time
  Micros now() const;
  // USB 2.0 high-speed timing: a bulk transfer of n bytes takes n / 40 MB/s + 125 us, a HID
  // report 125 us. Each panel has a link of its own, on which its bulk transfers take turns.
  // Off: completions take no time.
  void setLinkModel(bool enabled);
  // With the link model: the panels share one bus instead, so that the bulk transfers of all
  // panels take turns on it, as they do on one host port or one hub. Off by default.
  void setSharedBus(bool shared);
  // Off (the default): a request that is aborted or cancelled ends at once.
  // On: it ends only when its caller next waits for its result
  // (GetOverlappedResult or WinUsb_GetOverlappedResult with wait), as a
  // driver still winding a transfer down would. A caller that closes the
  // request's event or reuses its OVERLAPPED before that waited for nothing,
  // and the world records it as misuse.
  void setAbortsEndAtNextWait(bool enabled);

  // --- inspection
  const std::vector<TraceEvent>& trace() const;
  std::vector<TraceEvent> traceOf(const std::string& operation) const;
  std::vector<std::string> debugMessages() const;  // OutputDebugStringA texts, whole, in order
  std::vector<OpenHandle> openHandles() const;
  // Waits that would never have returned on Windows (an INFINITE wait on an
  // event nothing signals, GetOverlappedResult with wait on a request that
  // never ends, a synchronous read with nothing to come). The call returns a
  // failure instead of hanging.
  int hangs() const;
  // Reads, writes and bulk transfers started and not ended yet, aborted ones
  // included. Between two calls of a host there should be none.
  int requestsUnderWay() const;
  // Misuse that Windows would refuse or that would corrupt memory: a wrong
  // cbSize, a closed or foreign handle, a buffer reused while a request on it
  // is pending, ... Each entry says what happened.
  const std::vector<std::string>& misuse() const;

  // Called by the platform functions; not for tests.
  struct Impl;
  Impl& impl();

 private:
  World();
  friend World& world();
};

World& world();

// True on a thread while it runs the world's own code (a platform function
// or a World call): a program that counts allocations can tell the library's
// own from the world's.
bool insideWorld();

}  // namespace tevsim
