// The handle table: every kind of handle the platform gives out, kept after
// it is closed so that a later use of it is recognised as misuse.
#include <algorithm>

#include "platform/sim/call.h"

namespace tevsim {

namespace {

// Distinct, non-null, never INVALID_HANDLE_VALUE, never reused before reset().
constexpr std::uintptr_t kFirstHandle = 0x1000;
constexpr std::uintptr_t kHandleStep = 8;

std::string Describe(HANDLE handle, const HandleEntry& entry) {
  return HandleText(handle) + " (" + KindName(entry.kind) + ")";
}

}  // namespace

const char* KindName(HandleKind kind) {
  switch (kind) {
    case HandleKind::DevInfo:
      return "devinfo";
    case HandleKind::HidFile:
      return "hid";
    case HandleKind::WinUsbFile:
      return "winusb-file";
    case HandleKind::Event:
      return "event";
    case HandleKind::WinUsb:
      return "winusb";
  }
  return "?";
}

HANDLE World::Impl::makeHandle(HandleEntry entry) {
  const std::uintptr_t value = kFirstHandle + kHandleStep * handlesMade++;
  if (entry.open) openHandleValues.insert(value);
  handles[value] = std::move(entry);
  return reinterpret_cast<HANDLE>(value);
}

void World::Impl::closeHandle(HANDLE handle, HandleEntry& entry) {
  entry.open = false;
  std::vector<Report>().swap(entry.input);
  entry.set = DeviceInfoSet{};
  openHandleValues.erase(reinterpret_cast<std::uintptr_t>(handle));
}

HandleEntry* World::Impl::find(HANDLE handle) {
  const auto it = handles.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == handles.end() ? nullptr : &it->second;
}

HandleEntry* World::Impl::lookup(HANDLE handle, std::initializer_list<HandleKind> kinds,
                                 const char* operation) {
  // Every platform call looks its handle up: the text of a misuse is made
  // only when there is one.
  const auto prefix = [operation] { return std::string(operation) + ": "; };
  HandleEntry* entry = find(handle);
  if (entry == nullptr) {
    recordMisuse(prefix() + "unknown handle " + HandleText(handle));
    return nullptr;
  }
  if (!entry->open) {
    recordMisuse(prefix() + "handle " + Describe(handle, *entry) + " is closed");
    return nullptr;
  }
  if (std::find(kinds.begin(), kinds.end(), entry->kind) == kinds.end()) {
    std::string wanted;
    for (HandleKind kind : kinds)
      wanted += std::string(wanted.empty() ? "" : " or ") + KindName(kind);
    recordMisuse(prefix() + "handle " + Describe(handle, *entry) + " where a " + wanted +
                 " handle belongs");
    return nullptr;
  }
  return entry;
}

CallTarget World::Impl::targetOf(HANDLE handle) {
  const HandleEntry* entry = find(handle);
  if (entry == nullptr) return {};
  return CallTarget{entry->path, live(*entry) ? entry->device : -1};
}

ULONG_PTR World::Impl::makeToken() { return 0x5E700000u + ++tokensMade; }

}  // namespace tevsim

using tevsim::HandleKind;
using tevsim::Sim;

BOOL WINAPI CloseHandle(HANDLE handle) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  tevsim::Call call("CloseHandle", "handle=" + tevsim::HandleText(handle), sim.targetOf(handle));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  // Device-information sets and WinUSB handles have release calls of their own.
  tevsim::HandleEntry* entry = sim.lookup(
      handle, {HandleKind::HidFile, HandleKind::WinUsbFile, HandleKind::Event}, "CloseHandle");
  if (entry == nullptr) return call.fail(ERROR_INVALID_HANDLE);
  if (entry->kind == HandleKind::Event) {
    // The request would signal whatever the handle's value names next.
    for (const tevsim::Request& request : sim.requests) {
      if (request.event == handle && !request.done) {
        sim.recordMisuse("CloseHandle: event " + tevsim::HandleText(handle) + " closed while a " +
                         tevsim::RequestName(request.kind) + " that signals it is under way");
      }
    }
  }
  sim.closeHandle(handle, *entry);
  if (entry->kind != HandleKind::Event) {
    // Requests still under way on the file are cancelled, and every request
    // of the file is forgotten.
    sim.abortRequestsOf(handle, std::nullopt);
    sim.requests.erase(std::remove_if(sim.requests.begin(), sim.requests.end(),
                                      [handle](const tevsim::Request& r) {
                                        return r.handle == handle || r.file == handle;
                                      }),
                       sim.requests.end());
  }
  return call.succeed();
}
