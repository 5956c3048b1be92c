// Device-information sets: snapshots of the present interfaces of one class,
// walked element by element and interface by interface, with the two-call
// query of an interface's path.
#include <cstring>

#include "platform/sim/call.h"

namespace {

using tevsim::Call;
using tevsim::DeviceInfoSet;
using tevsim::HandleEntry;
using tevsim::HandleKind;
using tevsim::SetElement;
using tevsim::SetInterface;
using tevsim::Sim;

// The set as it stands now: HID interfaces element by element in the order
// the devices were added; WinUSB interfaces one element each, in the listing
// order of the panels.
DeviceInfoSet Snapshot(const GUID& interfaceClass) {
  tevsim::World::Impl& sim = Sim();
  // The enumeration calls read this set and not the device list, so a device that comes or goes
  // later does not change what they count through.
  DeviceInfoSet set;
  set.interfaceClass = interfaceClass;
  // The token marks the element for later calls: FillElement hands it out in Reserved, and
  // ElementOf finds the element by it.
  auto addElement = [&](DEVINST devInst, const GUID& setupClass) {
    set.elements.push_back(SetElement{devInst, setupClass, sim.makeToken(), {}});
  };
  // Links both ways by index: the element lists its interfaces and the interface names its
  // element. It attaches to the last element, so addElement must come first. The index is read
  // before the push: with three interfaces stored, the next is number 3.
  auto addInterface = [&](const std::wstring& path, int device, bool detailFails) {
    set.elements.back().interfaces.push_back(set.interfaces.size());
    set.interfaces.push_back(
        SetInterface{path, set.elements.size() - 1, sim.makeToken(), device, detailFails});
  };
  // A class that is neither of the two known ones yields an empty set, not an error.
  if (tevsim::SameGuid(interfaceClass, tevsim::kHidInterfaceClass)) {
    for (std::size_t i = 0; i < sim.devices.size(); ++i) {
      const tevsim::Device& device = sim.devices[i];
      if (!device.present) continue;
      // Only a device with an entry in `hidDevices` can be set to fail its detail query; a
      // negative index means there is none to consult.
      const bool detailFails =
          device.hidDeviceIndex >= 0 &&
          sim.hidDevices[static_cast<std::size_t>(device.hidDeviceIndex)].detailQueryFails;
      // One element stands for the whole device, and its paths become interfaces below it: a
      // device with two paths adds one element and two interfaces.
      addElement(device.hidNode, tevsim::kHidSetupClass);
      for (const std::wstring& path : device.hidPaths) {
        addInterface(path, static_cast<int>(i), detailFails);
      }
    }
  } else if (tevsim::SameGuid(interfaceClass, tevsim::kWinUsbInterfaceClass)) {
    for (int panelId : sim.winusbListing()) {
      // The listing gives panel IDs, while interfaces record an index into `devices`;
      // `panelDevice` translates from one to the other.
      const int index = sim.panelDevice[static_cast<std::size_t>(panelId)];
      const tevsim::Device& device = sim.devices[static_cast<std::size_t>(index)];
      if (!device.present) continue;
      addElement(device.winusbNode, tevsim::kUsbDeviceSetupClass);
      addInterface(device.winusbPath, index, false);
    }
  }
  return set;
}

// The lookup records the misuse for an unknown, closed or wrong-kind handle, and this adds the
// last error. A caller that gets null has nothing left to report and just returns its failure
// value.
HandleEntry* SetFor(Call& call, HDEVINFO set) {
  HandleEntry* entry = Sim().lookup(set, {HandleKind::DevInfo}, call.operation());
  if (entry == nullptr) call.fail(ERROR_INVALID_HANDLE);
  return entry;
}

// The interface that `data` describes, if this set gave it out.
const SetInterface* InterfaceOf(const DeviceInfoSet& set, const SP_DEVICE_INTERFACE_DATA& data) {
  for (const SetInterface& candidate : set.interfaces) {
    // The match is by token, so the caller must pass Reserved back unchanged. Tokens are drawn
    // from one counter for the whole world, so a record from another set finds nothing here, and
    // neither does a zeroed one, as tokens lie above 0x5E700000.
    if (candidate.token == data.Reserved) return &candidate;
  }
  return nullptr;
}

const SetElement* ElementOf(const DeviceInfoSet& set, const SP_DEVINFO_DATA& data) {
  for (const SetElement& candidate : set.elements) {
    // Elements and interfaces share the token counter, so the token of an interface does not pass
    // for that of an element.
    if (candidate.token == data.Reserved) return &candidate;
  }
  return nullptr;
}

// Leaves cbSize alone: the caller sets it, and the platform functions check it before they come
// here.
void FillElement(const SetElement& element, SP_DEVINFO_DATA* data) {
  data->ClassGuid = element.setupClass;
  data->DevInst = element.devInst;
  data->Reserved = element.token;
}

std::string SizeText(DWORD size) { return std::to_string(size); }

}  // namespace

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent,
                                     DWORD flags) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call(
      "SetupDiGetClassDevsW",
      "guid=" + (classGuid != nullptr ? tevsim::GuidText(*classGuid) : std::string("(null)")) +
          " flags=" + tevsim::Hex(flags));
  if (call.errorFault()) return call.failHandle(INVALID_HANDLE_VALUE, call.errorFault()->error);
  // Only the query the library makes is modelled: the present interfaces of one class.
  if (classGuid == nullptr || enumerator != nullptr || parent != nullptr ||
      flags != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {
    call.misuse("only the present interfaces of one class can be listed");
    return call.failHandle(INVALID_HANDLE_VALUE, ERROR_INVALID_PARAMETER);
  }
  // The error a test has set for a class is applied after the parameter checks, so a malformed
  // query is still reported as misuse while the class is unavailable.
  if (tevsim::SameGuid(*classGuid, tevsim::kHidInterfaceClass) && sim.hidSetError) {
    return call.failHandle(INVALID_HANDLE_VALUE, *sim.hidSetError);
  }
  if (tevsim::SameGuid(*classGuid, tevsim::kWinUsbInterfaceClass) && sim.winusbSetError) {
    return call.failHandle(INVALID_HANDLE_VALUE, *sim.winusbSetError);
  }
  HandleEntry entry;
  entry.kind = HandleKind::DevInfo;
  entry.set = Snapshot(*classGuid);
  // Counted before the entry is moved into the table, after which its set can no longer be relied
  // on.
  const std::size_t interfaces = entry.set.interfaces.size();
  // The handle is released by SetupDiDestroyDeviceInfoList; CloseHandle does not accept this kind.
  HANDLE handle = call.giveHandle(sim.makeHandle(std::move(entry)));
  call.setResult(tevsim::HandleText(handle) + " interfaces=" + std::to_string(interfaces));
  return handle;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO set, DWORD memberIndex,
                                  PSP_DEVINFO_DATA deviceInfoData) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  Call call("SetupDiEnumDeviceInfo",
            "set=" + tevsim::HandleText(set) + " index=" + std::to_string(memberIndex));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* entry = SetFor(call, set);
  if (entry == nullptr) return FALSE;
  if (deviceInfoData == nullptr) return call.refuse(ERROR_INVALID_PARAMETER, "no record to fill");
  // The size is checked before anything is written, so a record with the wrong layout is left
  // untouched.
  if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    return call.refuse(ERROR_INVALID_USER_BUFFER, "SP_DEVINFO_DATA.cbSize is " +
                                                      SizeText(deviceInfoData->cbSize) + ", not " +
                                                      SizeText(sizeof(SP_DEVINFO_DATA)));
  }
  // This is how a caller's loop ends: in a set of two elements, indexes 0 and 1 succeed and 2
  // gives ERROR_NO_MORE_ITEMS.
  if (memberIndex >= entry->set.elements.size()) return call.fail(ERROR_NO_MORE_ITEMS);
  FillElement(entry->set.elements[memberIndex], deviceInfoData);
  call.succeed();
  call.setResult("TRUE devInst=" + std::to_string(deviceInfoData->DevInst));
  return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA deviceInfoData,
                                        const GUID* interfaceClassGuid, DWORD memberIndex,
                                        PSP_DEVICE_INTERFACE_DATA deviceInterfaceData) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  Call call("SetupDiEnumDeviceInterfaces",
            "set=" + tevsim::HandleText(set) + (deviceInfoData != nullptr ? " element" : " all") +
                " guid=" +
                (interfaceClassGuid != nullptr ? tevsim::GuidText(*interfaceClassGuid) : "(null)") +
                " index=" + std::to_string(memberIndex));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* entry = SetFor(call, set);
  if (entry == nullptr) return FALSE;
  if (interfaceClassGuid == nullptr || deviceInterfaceData == nullptr) {
    return call.refuse(ERROR_INVALID_PARAMETER, "no class GUID or no record to fill");
  }
  if (deviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    return call.refuse(ERROR_INVALID_USER_BUFFER, "SP_DEVICE_INTERFACE_DATA.cbSize is " +
                                                      SizeText(deviceInterfaceData->cbSize) +
                                                      ", not " +
                                                      SizeText(sizeof(SP_DEVICE_INTERFACE_DATA)));
  }
  const DeviceInfoSet& snapshot = entry->set;
  // The interfaces to count through: one element's, or the whole set's.
  std::vector<std::size_t> candidates;
  // With an element given, `memberIndex` counts only within that element. If it owns interfaces 2
  // and 3 of the set, index 1 picks candidates[1], which is interface 3; without an element, index
  // 1 is interface 1.
  if (deviceInfoData != nullptr) {
    if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
      return call.refuse(ERROR_INVALID_USER_BUFFER,
                         "SP_DEVINFO_DATA.cbSize is " + SizeText(deviceInfoData->cbSize) +
                             ", not " + SizeText(sizeof(SP_DEVINFO_DATA)));
    }
    const SetElement* element = ElementOf(snapshot, *deviceInfoData);
    if (element == nullptr) {
      return call.refuse(ERROR_INVALID_PARAMETER, "SP_DEVINFO_DATA that this set did not give out");
    }
    candidates = element->interfaces;
  } else {
    for (std::size_t i = 0; i < snapshot.interfaces.size(); ++i) candidates.push_back(i);
  }
  // Asking for another class than the set was made for looks like the end of the list, not like a
  // bad parameter, and leaves the caller's record unwritten.
  if (!tevsim::SameGuid(*interfaceClassGuid, snapshot.interfaceClass) ||
      memberIndex >= candidates.size()) {
    return call.fail(ERROR_NO_MORE_ITEMS);
  }
  const SetInterface& found = snapshot.interfaces[candidates[memberIndex]];
  deviceInterfaceData->InterfaceClassGuid = snapshot.interfaceClass;
  deviceInterfaceData->Flags = tevsim::kSpintActive;
  // SetupDiGetDeviceInterfaceDetailW finds the interface again by this token, so the record works
  // only with the set that filled it.
  deviceInterfaceData->Reserved = found.token;
  call.succeed();
  call.setResult("TRUE path=" + tevsim::PathText(found.path));
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO set,
                                             PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W detailData,
                                             DWORD detailDataSize, LPDWORD requiredSize,
                                             PSP_DEVINFO_DATA deviceInfoData) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  // The interface's path is what a fault with a path names.
  const SetInterface* found = nullptr;
  // The path is needed before the Call is made, so the handle is looked up quietly with find;
  // SetFor reports a bad one below, once. A closed set needs no test here: closeHandle has emptied
  // it, so no interface matches.
  if (HandleEntry* entry = sim.find(set);
      entry != nullptr && entry->kind == HandleKind::DevInfo && deviceInterfaceData != nullptr) {
    found = InterfaceOf(entry->set, *deviceInterfaceData);
  }
  Call call("SetupDiGetDeviceInterfaceDetailW",
            "set=" + tevsim::HandleText(set) + (detailData != nullptr ? " buffer" : " no buffer") +
                " size=" + std::to_string(detailDataSize),
            tevsim::CallTarget{found != nullptr ? found->path : L"", -1});
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* entry = SetFor(call, set);
  if (entry == nullptr) return FALSE;
  if (deviceInterfaceData == nullptr)
    return call.refuse(ERROR_INVALID_PARAMETER, "no interface data");
  if (deviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    return call.refuse(ERROR_INVALID_USER_BUFFER, "SP_DEVICE_INTERFACE_DATA.cbSize is " +
                                                      SizeText(deviceInterfaceData->cbSize) +
                                                      ", not " +
                                                      SizeText(sizeof(SP_DEVICE_INTERFACE_DATA)));
  }
  if (found == nullptr) {
    return call.refuse(ERROR_INVALID_PARAMETER, "interface data that this set did not give out");
  }
  // Comes before the size query is answered, so for such a device both steps of the two-call query
  // fail, and with an error that a caller can tell from ERROR_INSUFFICIENT_BUFFER.
  if (found->detailFails) return call.fail(ERROR_GEN_FAILURE);

  // The size in bytes of the part before the path, the path and its terminating NUL: a path of 10
  // characters needs kDetailPathOffset + 11 * sizeof(WCHAR).
  const DWORD needed =
      static_cast<DWORD>(kDetailPathOffset + (found->path.size() + 1) * sizeof(WCHAR));
  if (detailData == nullptr) {
    // The size query must pass a size of 0; otherwise the call is refused and `requiredSize` stays
    // unwritten.
    if (detailDataSize != 0) {
      return call.refuse(ERROR_INVALID_USER_BUFFER, "a size without a buffer");
    }
    // The size query: it fails by design and tells the size.
    if (requiredSize != nullptr) *requiredSize = needed;
    call.fail(ERROR_INSUFFICIENT_BUFFER);
    call.setResult(tevsim::FailText(ERROR_INSUFFICIENT_BUFFER) +
                   " required=" + std::to_string(needed));
    return FALSE;
  }
  // The size field holds the size of the fixed part, which differs between
  // 32-bit and 64-bit processes; anything else is refused.
  if (detailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    return call.refuse(ERROR_INVALID_USER_BUFFER,
                       "SP_DEVICE_INTERFACE_DETAIL_DATA_W.cbSize is " +
                           SizeText(detailData->cbSize) + ", not " +
                           SizeText(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)));
  }
  // Written before the comparison, so a caller whose buffer is too small still learns the size to
  // allocate. The buffer itself is not touched in that case.
  if (requiredSize != nullptr) *requiredSize = needed;
  if (detailDataSize < needed) return call.fail(ERROR_INSUFFICIENT_BUFFER);
  // The optional element record is checked before the path is copied, so a refusal here leaves the
  // path buffer as it was, though `requiredSize` has been filled.
  if (deviceInfoData != nullptr) {
    if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
      return call.refuse(ERROR_INVALID_USER_BUFFER,
                         "SP_DEVINFO_DATA.cbSize is " + SizeText(deviceInfoData->cbSize) +
                             ", not " + SizeText(sizeof(SP_DEVINFO_DATA)));
    }
    // The index stored by Snapshot still fits, as the set's elements are not rearranged while it
    // is open. This gives the caller the DevInst from which CM_Get_Parent can climb to the USB
    // device.
    FillElement(entry->set.elements[found->element], deviceInfoData);
  }
  // The added 1 copies the NUL as well, matching the size computed in `needed`. The caller's
  // cbSize stays as it was.
  std::memcpy(detailData->DevicePath, found->path.c_str(),
              (found->path.size() + 1) * sizeof(WCHAR));
  call.succeed();
  call.setResult("TRUE path=" + tevsim::PathText(found->path));
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  Call call("SetupDiDestroyDeviceInfoList", "set=" + tevsim::HandleText(set));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* entry = SetFor(call, set);
  if (entry == nullptr) return FALSE;
  // The set's contents are dropped but the handle's entry stays, marked closed. A second destroy,
  // or an enumeration afterwards, is therefore recorded as misuse of a closed handle and fails
  // with ERROR_INVALID_HANDLE.
  Sim().closeHandle(set, *entry);
  return call.succeed();
}
