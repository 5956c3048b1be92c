// The state of the simulated world, shared by the files that implement the
// platform functions. Private to libtevsim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_world.h"

namespace tevsim {

constexpr std::size_t kReportLength = std::tuple_size<Report>::value;
constexpr Micros kNever = std::numeric_limits<Micros>::max();
// One HID report over a high-speed link: one 125 us microframe.
constexpr Micros kReportTime = 125;
constexpr std::uint16_t kHidVersionNumber = 0x0100;
constexpr USHORT kWinUsbMaxPacketSize = 512;
// Fixed nodes above every device in the device tree.
constexpr DEVINST kRootNode = 1;
constexpr DEVINST kHubNode = 2;

// Values of the platform that the library itself never names.
constexpr DWORD kSpintActive = 0x00000001;  // SP_DEVICE_INTERFACE_DATA.Flags
constexpr CONFIGRET kCrInvalidPointer = 0x00000003;

extern const GUID kHidInterfaceClass;     // {4D1E55B2-F16F-11CF-88CB-001111000030}
extern const GUID kWinUsbInterfaceClass;  // the panels' WinUSB interface class
extern const GUID kHidSetupClass;         // the HIDClass setup class of HID elements
extern const GUID kUsbDeviceSetupClass;   // the USBDevice setup class of WinUSB elements

bool SameGuid(const GUID& a, const GUID& b);
// Device paths compare without regard to case, as Windows compares them.
bool SamePath(const std::wstring& a, const std::wstring& b);

enum class HandleKind { DevInfo, HidFile, WinUsbFile, Event, WinUsb };
const char* KindName(HandleKind kind);

// A panel or another HID device. `plug` counts the times it was plugged in:
// a handle remembers the plug it was opened on and is dead once that plug
// has ended.
struct Device {
  int panelId = -1;         // -1: a plain HID device
  int hidDeviceIndex = -1;  // index into Impl::hidDevices, or -1
  bool present = true;
  int plug = 0;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::vector<std::wstring> hidPaths;
  std::wstring winusbPath;   // panels only
  std::uint32_t serial = 0;  // the instance part of its device ids and generated paths
  // Device-tree nodes of the current plug; 0 while absent.
  DEVINST usbNode = 0;     // the USB device, parent of both elements
  DEVINST hidNode = 0;     // the element of its HID interfaces
  DEVINST winusbNode = 0;  // panels: the element of the WinUSB interface
};

// What a device-information set captured when it was made. Elements and
// interfaces carry a token in their Reserved field, so that data this set did
// not give out can be told apart.
struct SetInterface {
  std::wstring path;
  std::size_t element = 0;
  ULONG_PTR token = 0;
  int device = -1;
  bool detailFails = false;
};
struct SetElement {
  DEVINST devInst = 0;
  GUID setupClass{};
  ULONG_PTR token = 0;
  std::vector<std::size_t> interfaces;  // into DeviceInfoSet::interfaces, member order
};
struct DeviceInfoSet {
  GUID interfaceClass{};
  std::vector<SetElement> elements;
  std::vector<SetInterface> interfaces;  // in set order: element by element
};

struct HandleEntry {
  HandleKind kind = HandleKind::Event;
  bool open = true;
  std::wstring path;  // files and WinUSB handles
  int device = -1;    // files and WinUSB handles
  int plug = 0;
  DWORD access = 0;
  bool overlapped = false;
  std::vector<Report> input;  // HID files: input reports not read yet, oldest first
  bool manualReset = false;   // events
  bool signalled = false;
  DeviceInfoSet set;      // device-information sets
  HANDLE file = nullptr;  // WinUSB handles: the file they were initialised on
};

enum class RequestKind { HidWrite, HidRead, BulkWrite };
const char* RequestName(RequestKind kind);

// One read, write or bulk transfer, from its start until its result has been
// taken. The caller's buffer is read (writes) or filled (reads) when the
// request completes, as the device would do it.
struct Request {
  std::uint64_t sequence = 0;
  RequestKind kind = RequestKind::HidRead;
  HANDLE handle = nullptr;  // the file or WinUSB handle it was started on
  HANDLE file = nullptr;    // the file GetOverlappedResult may name for it
  int device = -1;
  OVERLAPPED* overlapped = nullptr;  // null for a synchronous call
  HANDLE event = nullptr;
  const std::uint8_t* source = nullptr;  // writes
  std::size_t length = 0;
  std::uint8_t* target = nullptr;  // reads
  std::size_t capacity = 0;
  UCHAR pipeId = 0;
  Micros due = kNever;  // writes: their completion; reads wait for a report
  bool neverEnds = false;
  bool aborted = false;  // aborted, and not ended yet: see setAbortsEndAtNextWait
  bool done = false;
  DWORD error = ERROR_SUCCESS;
  DWORD transferred = 0;
};

// An input report on its way to the host.
struct ScheduledReport {
  std::uint64_t sequence = 0;
  Micros at = 0;
  int device = -1;
  int plug = 0;
  Report report{};
};

struct FaultState {
  Fault fault;
  int seen = 0;
};

struct Moment {
  std::string operation;
  int occurrence = 1;
  std::function<void()> action;
  int seen = 0;
};

struct TreeNode {
  DEVINST parent = 0;  // 0: none
  std::wstring id;
};

// What a call addresses, for the faults that name a path and for DeviceGone.
struct CallTarget {
  std::wstring path;
  int device = -1;
};

// The faults that shape one call once its moments have run.
struct CallFaults {
  std::optional<Fault> error;  // the call fails at once with this fault's error
  bool neverEnds = false;      // the request it starts never ends
};

struct World::Impl {
  // --- devices, in the order they were added (the element order)
  std::vector<Panel> panels;
  std::vector<int> panelDevice;  // panel id -> index into devices
  std::vector<HidDeviceConfig> hidDevices;
  std::vector<Device> devices;
  std::optional<std::vector<int>> winusbOrder;  // unset: panel order
  std::optional<DWORD> hidSetError;
  std::optional<DWORD> winusbSetError;
  int generatedSerials = 0;

  // --- device tree
  std::map<DEVINST, TreeNode> tree;
  DEVINST nextDevInst = 0;

  // --- time
  Micros now = 0;
  bool linkModel = false;
  bool sharedBus = false;  // with the link model: one bus for every panel's bulk transfers
  bool abortsEndAtNextWait = false;

  // --- handles and requests
  // Every handle given out, closed ones kept (without their contents) so
  // that a later use is recognised as misuse.
  std::map<std::uintptr_t, HandleEntry> handles;
  // The handles open now, by value: what walks over open handles (an input
  // report for every HID file on its device, the open-handle listing) costs
  // what is open, not what the world has made since its reset.
  std::set<std::uintptr_t> openHandleValues;
  std::uintptr_t handlesMade = 0;
  ULONG_PTR tokensMade = 0;
  std::vector<Request> requests;
  std::vector<ScheduledReport> scheduled;
  std::uint64_t sequence = 0;

  // --- faults
  std::vector<FaultState> faults;
  std::vector<Moment> moments;
  std::function<void(const std::string&)> debugOutputHook;

  // --- records
  // Byte buffers of the records dropped, kept for the next transfers to land
  // in, so that a long run does not allocate a frame's storage per frame.
  std::vector<std::vector<std::uint8_t>> spareBytes;
  std::vector<TraceEvent> trace;
  std::vector<std::string> misuse;
  std::vector<std::string> debugMessages;
  int hangs = 0;

  Impl();
  // Back to an empty world; the spare byte buffers stay.
  void clear();
  // Moves what the panels received and sent into spareBytes and empties the
  // records.
  void dropRecords();
  // Keeps a transfer's buffer (not a report's) in spareBytes.
  void keepSpare(std::vector<std::uint8_t>&& bytes);
  // `length` bytes from `source` in a buffer of spareBytes, or a new one.
  std::vector<std::uint8_t> storedBytes(const std::uint8_t* source, std::size_t length);

  // devices.cpp
  Device& deviceOfPanel(int panelId);
  void plugIn(Device& device);  // makes its tree nodes, present
  void unplugDevice(int deviceIndex);
  bool live(const HandleEntry& entry) const;
  std::optional<int> presentDeviceWithPath(const std::wstring& path) const;
  // Present devices by lower-cased path, rebuilt after devices come or go,
  // so that a world of many devices costs no more per open than a small one.
  mutable std::unordered_map<std::wstring, int> pathIndex;
  mutable bool pathIndexStale = true;
  // Windows-like paths from the device's IDs and serial.
  void generatePaths(Device& device);
  std::vector<int> winusbListing() const;  // panel ids, in the order their interfaces are listed

  // handles.cpp
  HANDLE makeHandle(HandleEntry entry);
  // Marks an open handle closed and drops what it held (queued input reports,
  // a set's snapshot); the entry stays, for misuse to be recognised.
  void closeHandle(HANDLE handle, HandleEntry& entry);
  // The open handle of one of `kinds`, or null after recording the misuse.
  HandleEntry* lookup(HANDLE handle, std::initializer_list<HandleKind> kinds,
                      const char* operation);
  HandleEntry* find(HANDLE handle);
  CallTarget targetOf(HANDLE handle);
  ULONG_PTR makeToken();

  // requests.cpp
  Request& startRequest(Request request);
  Request* requestFor(const OVERLAPPED* overlapped);
  Request* requestBySequence(std::uint64_t sequence);
  void complete(Request& request, DWORD error, DWORD transferred);
  void forget(std::uint64_t sequence);
  // Runs a request that the caller waits for; false if it would never end.
  bool runToCompletion(std::uint64_t sequence);
  // Cancels what is under way on a file or WinUSB handle (on one pipe only, if given).
  void abortRequestsOf(HANDLE handle, std::optional<UCHAR> pipeId);
  // Ends a request at once, or, with abortsEndAtNextWait, marks it aborted.
  void abort(Request& request);
  // A write or bulk transfer reaches its device.
  void finishWrite(Request& request);
  // Pending reads take the input reports waiting on their handles.
  void satisfyReads();

  // clock.cpp
  Micros transferTime(RequestKind kind, std::size_t length) const;
  // When a bulk transfer of `length` bytes started now to `device` ends: after
  // the transfers still under way on its link (or, with sharedBus, on the
  // bus) have had their turn.
  Micros bulkDue(int device, std::size_t length) const;
  // Lets virtual time run up to `until`, completing everything that falls
  // due on the way, in time order, and stops as soon as `stop` holds (true
  // then). The clock ends where `stop` first held, or at `until`.
  bool runUntil(Micros until, const std::function<bool()>& stop);

  // panel_behaviour.cpp
  // A panel answers a report it took, if it has an answer for its command.
  void panelTookReport(int deviceIndex, const std::vector<std::uint8_t>& report);
  // An input report reaches the host: every open HID handle on the device gets it.
  void deliver(const ScheduledReport& report);

  // faults.cpp: counts a call for its operation, runs the moments due at it,
  // unplugs its device for a DeviceGone fault, and says what else applies.
  CallFaults beforeCall(const char* operation, const CallTarget& target);

  void recordMisuse(std::string what);
};

World::Impl& Sim();

// The calling thread's last error: each thread has its own, as on Windows.
DWORD& LastError();

// Held by every platform function for the whole call, so that threads calling
// into the world at once take turns, as Windows keeps its own state whole
// under concurrent callers. Recursive: a scripted moment may call back in.
std::recursive_mutex& WorldMutex();

// The calling thread's depth in the world's own code, which insideWorld reads.
int& WorldDepth();

class Serialised {
 public:
  explicit Serialised(std::recursive_mutex& mutex) : lock_(mutex) { ++WorldDepth(); }
  ~Serialised() { --WorldDepth(); }
  Serialised(const Serialised&) = delete;
  Serialised& operator=(const Serialised&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

}  // namespace tevsim
