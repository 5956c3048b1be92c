// Device-information sets: a snapshot of the present interfaces of one
// class. Every interface either source finds is a device node of its own, so
// element k of a set and its interface k are one member.
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/linux/device_tree.h"
#include "platform/linux/guids.h"
#include "platform/linux/handle_table.h"
#include "platform/linux/interface_sources.h"
#include "platform/linux/wide_text.h"
#include "platform/linux/windows_errors.h"

namespace {

// One present interface together with its device node. The node is 0 when NodeOfSyspath ran out of
// memory; the member is still listed, with its path.
struct SetMember {
  DEVINST node;
  std::string path;
};

// Filled before its handle is given out and not changed afterwards, so a position stored in a
// caller's record keeps naming the same member until the set is destroyed.
struct DeviceSet {
  GUID interfaceClass;
  std::vector<SetMember> members;
};

// The cast relies on FindHandle giving null for a closed handle or one of another kind; the
// callers turn that null into ERROR_INVALID_HANDLE.
DeviceSet* SetOf(HDEVINFO handle) {
  return static_cast<DeviceSet*>(FindHandle(handle, HandleKind::DeviceSet));
}

// The records carry 1 + the position of the member they name in Reserved,
// so that a zeroed record names nothing.
bool MemberOf(const DeviceSet& set, ULONG_PTR reserved, std::size_t* member) {
  // With three members, Reserved values 1 to 3 give positions 0 to 2, while 0 and 4 are refused.
  if (reserved == 0 || reserved > set.members.size()) return false;
  *member = reserved - 1;
  return true;
}

// Leaves cbSize alone: both callers have compared it with the record's size before anything is
// written.
void FillElement(const DeviceSet& set, std::size_t member, SP_DEVINFO_DATA* data) {
  data->ClassGuid = set.interfaceClass;
  data->DevInst = set.members[member].node;
  data->Reserved = member + 1;
}

// Can throw std::bad_alloc while the vector grows; SetupDiGetClassDevsW catches it and deletes the
// partly filled set.
void AddMembers(DeviceSet* set, const std::vector<FoundInterface>& found) {
  for (const FoundInterface& interface : found) {
    set->members.push_back(SetMember{NodeOfSyspath(interface.device), interface.path});
  }
}

}  // namespace

void WINAPI HidD_GetHidGuid(LPGUID hidGuid) {
  if (hidGuid != nullptr) *hidGuid = kHidInterfaceClass;
}

// Failure is INVALID_HANDLE_VALUE, never null. A class with nothing present still yields a valid
// set, whose enumeration ends at index 0 with ERROR_NO_MORE_ITEMS.
HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent,
                                     DWORD flags) {
  // Only the query the library makes: the present interfaces of one class.
  if (classGuid == nullptr || enumerator != nullptr || parent != nullptr ||
      (flags & DIGCF_DEVICEINTERFACE) == 0) {
    FailWith(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DeviceSet* set = new (std::nothrow) DeviceSet();
  if (set == nullptr) {
    FailWith(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  set->interfaceClass = *classGuid;
  // The set has no handle yet, so deleting it is all the cleanup an exception needs.
  try {
    AddMembers(set, SameGuid(*classGuid, kHidInterfaceClass) ? FindHidInterfaces()
                                                             : FindUsbInterfaces(*classGuid));
  } catch (const std::bad_alloc&) {
    delete set;
    FailWith(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = AddHandle(HandleKind::DeviceSet, set);
  // A failed AddHandle leaves the set with this function, which must release it.
  if (handle == nullptr) {
    delete set;
    FailWith(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// Callers count memberIndex up from 0 until ERROR_NO_MORE_ITEMS marks the end.
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD memberIndex,
                                  PSP_DEVINFO_DATA deviceInfoData) {
  const DeviceSet* set = SetOf(handle);
  if (set == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  if (deviceInfoData == nullptr || deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    return FailWith(ERROR_INVALID_USER_BUFFER);
  }
  if (memberIndex >= set->members.size()) return FailWith(ERROR_NO_MORE_ITEMS);
  FillElement(*set, memberIndex, deviceInfoData);
  return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA deviceInfoData,
                                        const GUID* interfaceClassGuid, DWORD memberIndex,
                                        PSP_DEVICE_INTERFACE_DATA deviceInterfaceData) {
  const DeviceSet* set = SetOf(handle);
  if (set == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  if (interfaceClassGuid == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  if (deviceInterfaceData == nullptr ||
      deviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    return FailWith(ERROR_INVALID_USER_BUFFER);
  }
  // Counted through one element's one interface, or through the whole set's.
  std::size_t found = memberIndex;
  // Given an element, its own position replaces memberIndex as the one looked up. For the element
  // at position 2, index 0 gives interface 2 and index 1 ends the enumeration.
  if (deviceInfoData != nullptr) {
    if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
      return FailWith(ERROR_INVALID_USER_BUFFER);
    }
    if (!MemberOf(*set, deviceInfoData->Reserved, &found)) {
      return FailWith(ERROR_INVALID_PARAMETER);
    }
    if (memberIndex > 0) return FailWith(ERROR_NO_MORE_ITEMS);
  }
  if (found >= set->members.size()) return FailWith(ERROR_NO_MORE_ITEMS);
  // A set holds one class only, so asking for another is an empty enumeration, not a bad
  // parameter.
  if (!SameGuid(*interfaceClassGuid, set->interfaceClass)) return FailWith(ERROR_NO_MORE_ITEMS);
  deviceInterfaceData->InterfaceClassGuid = set->interfaceClass;
  deviceInterfaceData->Flags = 0x1;  // SPINT_ACTIVE
  // This is how SetupDiGetDeviceInterfaceDetailW finds the member again.
  deviceInterfaceData->Reserved = found + 1;
  return TRUE;
}

// Meant to be called twice: first with no buffer and size 0 to learn the size, then with a buffer
// of that size whose cbSize is set.
BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle,
                                             PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W detailData,
                                             DWORD detailDataSize, LPDWORD requiredSize,
                                             PSP_DEVINFO_DATA deviceInfoData) {
  const DeviceSet* set = SetOf(handle);
  if (set == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  if (deviceInterfaceData == nullptr ||
      deviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    return FailWith(ERROR_INVALID_USER_BUFFER);
  }
  std::size_t member = 0;
  if (!MemberOf(*set, deviceInterfaceData->Reserved, &member)) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  const std::string& path = set->members[member].path;
  // The 12 characters of "/dev/hidraw0" need 13 with the terminating NUL, so 52 bytes past the
  // offset where WCHAR takes 4.
  const DWORD needed = static_cast<DWORD>(kDetailPathOffset + (path.size() + 1) * sizeof(WCHAR));
  // Stored ahead of the buffer checks, so a call that fails on them still tells the size.
  if (requiredSize != nullptr) *requiredSize = needed;
  if (detailData == nullptr) {
    // The size query: it fails by design and only tells the size.
    return FailWith(detailDataSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
  }
  // The size field holds the size of the record's fixed part, nothing else.
  if (detailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    return FailWith(ERROR_INVALID_USER_BUFFER);
  }
  if (detailDataSize < needed) return FailWith(ERROR_INSUFFICIENT_BUFFER);
  // Checked before the path is copied, so a record of the wrong size leaves the caller's path
  // buffer untouched.
  if (deviceInfoData != nullptr) {
    if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
      return FailWith(ERROR_INVALID_USER_BUFFER);
    }
    FillElement(*set, member, deviceInfoData);
  }
  // The path runs on past the record's one-character array, into the rest of
  // the caller's buffer.
  const std::wstring wide = WideFromAscii(path);
  std::memcpy(reinterpret_cast<unsigned char*>(detailData) + kDetailPathOffset, wide.c_str(),
              (wide.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

// The way to release a set, since CloseHandle refuses its kind. The handle leaves the table before
// the set is deleted, so no lookup can reach freed memory, and a second call fails with
// ERROR_INVALID_HANDLE.
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
  DeviceSet* set = SetOf(handle);
  if (set == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  RemoveHandle(handle);
  delete set;
  return TRUE;
}
