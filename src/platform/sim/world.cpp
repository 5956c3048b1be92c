// The one simulated world: how a test builds it, drives it and reads it.
#include <algorithm>
#include <stdexcept>

#include "platform/sim/world_impl.h"

namespace tevsim {

// Builds, drives and reads one simulated world that lasts as long as the process. World methods
// that change state take WorldMutex through Serialised and then work on the Impl that Sim()
// returns. addPanel and addHidDevice link configs, devices and panels by index, so positions must
// not shift before reset(). Byte buffers circulate: dropped or collected records give theirs to
// spareBytes, and storedBytes hands them out again for later transfers.
World::Impl::Impl() {
  // Every device hangs below the root and one USB root hub.
  tree[kRootNode] = TreeNode{0, L"HTREE\\ROOT\\0"};
  tree[kHubNode] = TreeNode{kRootNode, L"USB\\ROOT_HUB30\\4&2C1B6F3&0&0"};
  nextDevInst = kHubNode;
}

// The records are dropped first so that their buffers reach spareBytes, which is then moved aside
// because assigning a fresh Impl would discard it.
void World::Impl::clear() {
  dropRecords();
  std::vector<std::vector<std::uint8_t>> spare = std::move(spareBytes);
  *this = Impl();
  spareBytes = std::move(spare);
}

void World::Impl::dropRecords() {
  trace.clear();
  debugMessages.clear();
  for (Panel& panel : panels) {
    for (std::vector<Received>* records : {&panel.received, &panel.sent}) {
      for (Received& record : *records) keepSpare(std::move(record.bytes));
      records->clear();
    }
  }
}

// Capacity decides, not size, so an emptied frame buffer still counts. A buffer of kReportLength
// or less is not moved from and stays with the caller.
void World::Impl::keepSpare(std::vector<std::uint8_t>&& bytes) {
  if (bytes.capacity() > kReportLength) spareBytes.push_back(std::move(bytes));
}

std::vector<std::uint8_t> World::Impl::storedBytes(const std::uint8_t* source, std::size_t length) {
  std::vector<std::uint8_t> bytes;
  if (!spareBytes.empty()) {
    bytes = std::move(spareBytes.back());
    spareBytes.pop_back();
  }
  // assign overwrites whatever the spare buffer held and allocates only if its capacity is too
  // small.
  if (source != nullptr) bytes.assign(source, source + length);
  return bytes;
}

World::Impl& Sim() {
  // Never destroyed: a library unloaded at exit may still call in.
  static World::Impl* const impl = new World::Impl;
  return *impl;
}

DWORD& LastError() {
  thread_local DWORD error = ERROR_SUCCESS;
  return error;
}

std::recursive_mutex& WorldMutex() {
  // Never destroyed, like the world it guards.
  static std::recursive_mutex* const mutex = new std::recursive_mutex;
  return *mutex;
}

// Serialised raises this after it has the lock and lowers it before letting go. Nested calls on
// one thread count up, so the depth returns to 0 only when the outermost call ends.
int& WorldDepth() {
  thread_local int depth = 0;
  return depth;
}

// Answers for the calling thread alone; another thread at work in the world does not make it true.
bool insideWorld() { return WorldDepth() > 0; }

World::World() = default;

World& world() {
  static World* const instance = new World;
  return *instance;
}

World::Impl& World::impl() { return Sim(); }

void World::reset() {
  const Serialised serialised(WorldMutex());
  Sim().clear();
  // Last errors are per thread, so only the resetting thread's is cleared.
  LastError() = ERROR_SUCCESS;
}

int World::addPanel(PanelConfig config) {
  const Serialised serialised(WorldMutex());
  Impl& sim = Sim();
  // The id is the panel's position in both panels and panelDevice, so the two must grow together.
  const int id = static_cast<int>(sim.panels.size());
  Device device;
  device.panelId = id;
  device.vendorId = kPanelVendorId;
  device.productId = kPanelProductId;
  device.serial = static_cast<std::uint32_t>(sim.generatedSerials++);
  sim.generatePaths(device);
  // Paths the test gave stand; the generated ones fill the gaps and can be
  // read back from the panel's config.
  if (config.hidPath.empty()) config.hidPath = device.hidPaths[0];
  if (config.winusbPath.empty()) config.winusbPath = device.winusbPath;
  device.hidPaths = {config.hidPath};
  device.winusbPath = config.winusbPath;
  // Must come before the push, which stores a copy: tree nodes given to the local device
  // afterwards would not reach the world.
  sim.plugIn(device);
  sim.devices.push_back(device);
  // Device and panel indices differ once plain HID devices are mixed in: after one HID device, the
  // first panel has id 0 and panelDevice[0] is 1.
  sim.panelDevice.push_back(static_cast<int>(sim.devices.size()) - 1);
  // Growing the vector may move the panels, so a reference from panel() should not be kept across
  // this call.
  sim.panels.push_back(Panel{id, std::move(config), true, {}, {}});
  return id;
}

void World::addHidDevice(HidDeviceConfig config) {
  const Serialised serialised(WorldMutex());
  Impl& sim = Sim();
  Device device;
  device.hidDeviceIndex = static_cast<int>(sim.hidDevices.size());
  device.vendorId = config.vendorId;
  device.productId = config.productId;
  device.serial = static_cast<std::uint32_t>(sim.generatedSerials++);
  if (config.paths.empty()) {
    device.hidPaths.resize(1);
    sim.generatePaths(device);
    config.paths = device.hidPaths;
  }
  device.hidPaths = config.paths;
  sim.plugIn(device);
  sim.devices.push_back(device);
  sim.hidDevices.push_back(std::move(config));
}

// An unknown id throws std::out_of_range, a negative one too, since the cast makes it huge.
Panel& World::panel(int id) { return Sim().panels.at(static_cast<std::size_t>(id)); }

const std::vector<Panel>& World::panels() const { return Sim().panels; }

void World::unplug(int panelId) {
  const Serialised serialised(WorldMutex());
  Impl& sim = Sim();
  panel(panelId);  // throws for an unknown id
  sim.unplugDevice(sim.panelDevice[static_cast<std::size_t>(panelId)]);
}

void World::replug(int panelId, bool samePath) {
  const Serialised serialised(WorldMutex());
  Impl& sim = Sim();
  Panel& p = panel(panelId);
  Device& device = sim.deviceOfPanel(panelId);
  sim.unplugDevice(sim.panelDevice[static_cast<std::size_t>(panelId)]);
  // Counting up leaves handles from the earlier connection dead, even when samePath keeps the path
  // they were opened with.
  ++device.plug;
  if (!samePath) {
    device.serial = static_cast<std::uint32_t>(sim.generatedSerials++);
    sim.generatePaths(device);
    // The new paths replace the configured ones, including any the test chose itself, so they must
    // be read again from the config.
    p.config.hidPath = device.hidPaths[0];
    p.config.winusbPath = device.winusbPath;
  }
  sim.plugIn(device);
  p.present = true;
}

void World::setWinUsbOrder(std::vector<int> panelIds) {
  const Serialised serialised(WorldMutex());
  // An empty list still counts as an order that was set; reset() returns to panel order.
  Sim().winusbOrder = std::move(panelIds);
}

void World::setHidSetUnavailable(std::optional<std::uint32_t> error) {
  const Serialised serialised(WorldMutex());
  Sim().hidSetError = error;
}

void World::setWinUsbSetUnavailable(std::optional<std::uint32_t> error) {
  const Serialised serialised(WorldMutex());
  Sim().winusbSetError = error;
}

void World::addFault(Fault fault) {
  const Serialised serialised(WorldMutex());
  // The count starts at 0 here, so calls made before the fault was added do not count towards it.
  Sim().faults.push_back(FaultState{std::move(fault), 0});
}

void World::clearFaults() {
  const Serialised serialised(WorldMutex());
  // Moments added with at() are kept.
  Sim().faults.clear();
}

void World::clearRecords() {
  const Serialised serialised(WorldMutex());
  // Misuse, hangs and requests under way are left as they are.
  Sim().dropRecords();
}

// Swaps instead of copying. The caller's old records are recycled first, then its emptied vectors
// go to the panel, so a loop that passes the same two vectors each time reuses their storage. An
// unknown id throws before anything changes.
void World::takeRecords(int panelId, std::vector<Received>& received, std::vector<Received>& sent) {
  const Serialised serialised(WorldMutex());
  Impl& sim = Sim();
  Panel& panel = sim.panels.at(static_cast<std::size_t>(panelId));
  for (std::vector<Received>* records : {&received, &sent}) {
    for (Received& record : *records) sim.keepSpare(std::move(record.bytes));
    records->clear();
  }
  panel.received.swap(received);
  panel.sent.swap(sent);
}

void World::recycle(std::vector<std::uint8_t>&& bytes) {
  const Serialised serialised(WorldMutex());
  Sim().keepSpare(std::move(bytes));
}

void World::at(const std::string& operation, int occurrence, std::function<void()> action) {
  const Serialised serialised(WorldMutex());
  Sim().moments.push_back(Moment{operation, occurrence, std::move(action), 0});
}

void World::setDebugOutputHook(std::function<void(const std::string&)> hook) {
  const Serialised serialised(WorldMutex());
  Sim().debugOutputHook = std::move(hook);
}

Micros World::now() const {
  const Serialised serialised(WorldMutex());
  return Sim().now;
}

void World::setSharedBus(bool shared) {
  const Serialised serialised(WorldMutex());
  Sim().sharedBus = shared;
}

void World::setLinkModel(bool enabled) {
  const Serialised serialised(WorldMutex());
  Sim().linkModel = enabled;
}

void World::setAbortsEndAtNextWait(bool enabled) {
  const Serialised serialised(WorldMutex());
  Sim().abortsEndAtNextWait = enabled;
}

// Refers to the live trace, which grows with later calls and is emptied by clearRecords();
// traceOf() returns copies that stay as they were.
const std::vector<TraceEvent>& World::trace() const { return Sim().trace; }

std::vector<TraceEvent> World::traceOf(const std::string& operation) const {
  const Serialised serialised(WorldMutex());
  std::vector<TraceEvent> events;
  for (const TraceEvent& event : Sim().trace) {
    if (event.operation == operation) events.push_back(event);
  }
  return events;
}

std::vector<std::string> World::debugMessages() const {
  const Serialised serialised(WorldMutex());
  return Sim().debugMessages;
}

std::vector<OpenHandle> World::openHandles() const {
  const Serialised serialised(WorldMutex());
  const Impl& sim = Sim();
  std::vector<OpenHandle> open;
  for (const std::uintptr_t value : sim.openHandleValues) {
    // Each value in openHandleValues must have an entry in handles, or at() throws. The listing
    // runs in ascending handle value.
    const HandleEntry& entry = sim.handles.at(value);
    open.push_back(OpenHandle{KindName(entry.kind), entry.path});
  }
  return open;
}

int World::hangs() const {
  const Serialised serialised(WorldMutex());
  return Sim().hangs;
}

int World::requestsUnderWay() const {
  const Serialised serialised(WorldMutex());
  int underWay = 0;
  // Finished requests stay listed until their result is taken, so they are skipped. One that is
  // aborted but not yet ended still counts.
  for (const Request& request : Sim().requests) underWay += request.done ? 0 : 1;
  return underWay;
}

const std::vector<std::string>& World::misuse() const { return Sim().misuse; }

void World::Impl::recordMisuse(std::string what) { misuse.push_back(std::move(what)); }

namespace {

// Keeps the order of arrival and copies each record with its bytes, so the result stays valid
// after the panel's records are dropped.
std::vector<Received> OnChannel(const std::vector<Received>& all, Received::Channel channel) {
  std::vector<Received> some;
  std::copy_if(all.begin(), all.end(), std::back_inserter(some),
               [channel](const Received& r) { return r.channel == channel; });
  return some;
}

}  // namespace

std::vector<Received> Panel::hidReports() const {
  return OnChannel(received, Received::Channel::HidReport);
}

std::vector<Received> Panel::bulkTransfers() const {
  return OnChannel(received, Received::Channel::Bulk);
}

}  // namespace tevsim
