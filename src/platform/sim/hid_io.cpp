// Files on HID and WinUSB interface paths, and HID reports over them.
#include "platform/sim/io.h"

namespace {

using tevsim::Call;
using tevsim::HandleEntry;
using tevsim::HandleKind;
using tevsim::Request;
using tevsim::RequestKind;
using tevsim::Sim;

// Opens files on device interface paths and starts HID reads and writes on them. CreateFileW turns
// a path into a handle entry that remembers the device, its plug number, the access asked for and
// whether the file is overlapped. Later calls check that entry before acting, so a handle from
// before an unplug fails even if the device is back. WriteFile and ReadFile then describe the
// transfer as a Request and pass it to RunRequest, which gives the result they return.
std::string IoArguments(HANDLE file, DWORD length, LPOVERLAPPED overlapped) {
  return "handle=" + tevsim::HandleText(file) + " length=" + std::to_string(length) +
         (overlapped != nullptr ? " overlapped" : "");
}

// The open, live HID file a report call names, or null with the call failed.
HandleEntry* HidFileFor(Call& call, HANDLE file, DWORD access) {
  tevsim::World::Impl& sim = Sim();
  HandleEntry* entry = sim.lookup(file, {HandleKind::HidFile}, call.operation());
  if (entry == nullptr) {
    call.fail(ERROR_INVALID_HANDLE);
  } else if (!sim.live(*entry)) {
    // An unplugged device is no misuse by the caller, so only the error reports it; misuse was
    // recorded by lookup for an unknown, closed or wrong kind of handle.
    call.fail(ERROR_DEVICE_NOT_CONNECTED);
    entry = nullptr;
  } else if ((entry->access & access) == 0) {
    // A file opened with GENERIC_READ alone fails here for a write. One opened with access 0 can
    // do neither, yet still serves HidD_GetAttributes, which does not test access.
    call.fail(ERROR_ACCESS_DENIED);
    entry = nullptr;
  }
  return entry;
}

// A read or write of the HID interface file `file`, before its buffer is
// filled in.
Request HidRequest(RequestKind kind, HANDLE file, const HandleEntry& entry,
                   LPOVERLAPPED overlapped) {
  Request request;
  request.kind = kind;
  request.handle = file;
  // For HID both fields hold the same handle, so the request is matched by whichever of the two a
  // cancel or close compares.
  request.file = file;
  request.device = entry.device;
  request.overlapped = overlapped;
  // The event is taken from the OVERLAPPED when the request is made; without an OVERLAPPED there
  // is none to signal.
  request.event = overlapped != nullptr ? overlapped->hEvent : nullptr;
  return request;
}

}  // namespace

// There is no return value to fail through, so Error faults are not consulted. A null pointer is
// recorded as misuse and nothing is written.
void WINAPI HidD_GetHidGuid(LPGUID hidGuid) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  Call call("HidD_GetHidGuid", "");
  if (hidGuid == nullptr) {
    call.misuse("no GUID to fill");
    call.setResult("(nothing written)");
    return;
  }
  *hidGuid = tevsim::kHidInterfaceClass;
  call.setResult(tevsim::GuidText(*hidGuid));
}

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  // The Call needs the path before fileName is tested, and building a wstring from null is
  // undefined, so null becomes an empty path here.
  const std::wstring path = fileName != nullptr ? fileName : L"";
  Call call("CreateFileW",
            "path=" + tevsim::PathText(fileName) + " access=" + tevsim::Hex(desiredAccess) +
                " share=" + tevsim::Hex(shareMode) + " disposition=" +
                std::to_string(creationDisposition) + " flags=" + tevsim::Hex(flagsAndAttributes),
            tevsim::CallTarget{path, -1});
  if (call.errorFault()) return call.failHandle(INVALID_HANDLE_VALUE, call.errorFault()->error);
  if (fileName == nullptr) {
    call.misuse("no path");
    return call.failHandle(INVALID_HANDLE_VALUE, ERROR_INVALID_PARAMETER);
  }
  if (creationDisposition != OPEN_EXISTING) {
    call.misuse("a device interface opens only with OPEN_EXISTING");
    return call.failHandle(INVALID_HANDLE_VALUE, ERROR_INVALID_PARAMETER);
  }
  // The lookup must come after the Call: a DeviceGone fault on this open has by then unplugged the
  // device, and the open fails as for any absent path.
  const std::optional<int> found = sim.presentDeviceWithPath(path);
  if (!found) return call.failHandle(INVALID_HANDLE_VALUE, ERROR_FILE_NOT_FOUND);
  const tevsim::Device& device = sim.devices[static_cast<std::size_t>(*found)];

  HandleEntry entry;
  entry.device = *found;
  // Ties the handle to this plugging of the device; live compares the number later.
  entry.plug = device.plug;
  entry.access = desiredAccess;
  // The mode is fixed at opening and handed to RunRequest with each read or write.
  entry.overlapped = (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
  if (device.panelId >= 0) {
    const tevsim::PanelConfig& config = sim.panels[static_cast<std::size_t>(device.panelId)].config;
    if (tevsim::SamePath(path, device.winusbPath)) {
      entry.kind = HandleKind::WinUsbFile;
      // Stores the device's own spelling of the path, whatever letter case the caller used.
      entry.path = device.winusbPath;
    } else {
      // Affects only the HID side; the WinUSB path of the same panel still opens.
      if (config.hidOpenFails) return call.failHandle(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED);
      entry.kind = HandleKind::HidFile;
      entry.path = device.hidPaths[0];
    }
  } else {
    const tevsim::HidDeviceConfig& config =
        sim.hidDevices[static_cast<std::size_t>(device.hidDeviceIndex)];
    if (config.heldExclusively) {
      return call.failHandle(INVALID_HANDLE_VALUE, ERROR_SHARING_VIOLATION);
    }
    entry.kind = HandleKind::HidFile;
    // The path was found through the index, so one of the device's own paths matches it and
    // entry.path gets set.
    for (const std::wstring& own : device.hidPaths) {
      if (tevsim::SamePath(own, path)) entry.path = own;
    }
  }
  return call.giveHandle(sim.makeHandle(std::move(entry)));
}

BOOL WINAPI HidD_GetAttributes(HANDLE hidDevice, PHIDD_ATTRIBUTES attributes) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("HidD_GetAttributes", "handle=" + tevsim::HandleText(hidDevice),
            sim.targetOf(hidDevice));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* entry = sim.lookup(hidDevice, {HandleKind::HidFile}, call.operation());
  if (entry == nullptr) return call.fail(ERROR_INVALID_HANDLE);
  if (attributes == nullptr) return call.refuse(ERROR_INVALID_PARAMETER, "no record to fill");
  if (!sim.live(*entry)) return call.fail(ERROR_DEVICE_NOT_CONNECTED);
  const tevsim::Device& device = sim.devices[static_cast<std::size_t>(entry->device)];
  // The index is tested first because a device without a HID configuration has none to look up,
  // and so cannot have this failure scripted.
  if (device.hidDeviceIndex >= 0 &&
      sim.hidDevices[static_cast<std::size_t>(device.hidDeviceIndex)].attributesFail) {
    return call.fail(ERROR_GEN_FAILURE);
  }
  attributes->Size = sizeof(HIDD_ATTRIBUTES);
  attributes->VendorID = device.vendorId;
  attributes->ProductID = device.productId;
  attributes->VersionNumber = tevsim::kHidVersionNumber;
  call.succeed();
  // Replaces the result text that succeed has set; in the other order the ids would be missing
  // from the trace.
  call.setResult("TRUE vid=" + tevsim::Hex(device.vendorId) +
                 " pid=" + tevsim::Hex(device.productId));
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED overlapped) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("WriteFile", IoArguments(file, bytesToWrite, overlapped), sim.targetOf(file));
  // Set before any check, so the trace shows the bytes of a write that fails too.
  call.setData(tevsim::Bytes(buffer, bytesToWrite));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* entry = HidFileFor(call, file, GENERIC_WRITE);
  // HidFileFor has already set the error and the traced result, so a bare FALSE is enough.
  if (entry == nullptr) return FALSE;
  if (buffer == nullptr) return call.refuse(ERROR_INVALID_PARAMETER, "no buffer");
  // The HID driver takes only whole output reports of the interface's length.
  if (bytesToWrite != tevsim::kReportLength) return call.fail(ERROR_INVALID_PARAMETER);

  Request request = HidRequest(RequestKind::HidWrite, file, *entry, overlapped);
  request.source = static_cast<const std::uint8_t*>(buffer);
  request.length = bytesToWrite;
  // Without the link model the transfer time is 0 and the write is due at once; with it, a HID
  // write takes kReportTime whatever its length.
  request.due = sim.now + sim.transferTime(RequestKind::HidWrite, bytesToWrite);
  return tevsim::RunRequest(call, request, bytesWritten, entry->overlapped);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("ReadFile", IoArguments(file, bytesToRead, overlapped), sim.targetOf(file));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* entry = HidFileFor(call, file, GENERIC_READ);
  if (entry == nullptr) return FALSE;
  if (buffer == nullptr) return call.refuse(ERROR_INVALID_PARAMETER, "no buffer");
  // A buffer shorter than an input report cannot take one.
  if (bytesToRead < tevsim::kReportLength) return call.fail(ERROR_INVALID_USER_BUFFER);

  // Unlike a write, a read is given no due time here: it waits for an input report, not for a
  // transfer to run its course.
  Request request = HidRequest(RequestKind::HidRead, file, *entry, overlapped);
  request.target = static_cast<std::uint8_t*>(buffer);
  // The buffer may be longer than a report, so its full size is passed on as the limit.
  request.capacity = bytesToRead;
  return tevsim::RunRequest(call, request, bytesRead, entry->overlapped);
}
