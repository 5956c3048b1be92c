#include "platform/linux/device_sets.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/linux/guids.h"
#include "platform/linux/handle_table.h"
#include "platform/linux/wide_text.h"
#include "platform/linux/windows_errors.h"

namespace {

constexpr std::size_t kDetailPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);

DeviceSet* SetOf(HDEVINFO handle) {
  return static_cast<DeviceSet*>(FindHandle(handle, HandleKind::DeviceSet));
}

// The records carry 1 + the position of what they name in Reserved, so that
// a zeroed record names nothing.
const SetElement* ElementOf(const DeviceSet& set, const SP_DEVINFO_DATA& data) {
  if (data.Reserved == 0 || data.Reserved > set.elements.size()) return nullptr;
  return &set.elements[data.Reserved - 1];
}

const SetInterface* InterfaceOf(const DeviceSet& set, const SP_DEVICE_INTERFACE_DATA& data) {
  if (data.Reserved == 0 || data.Reserved > set.interfaces.size()) return nullptr;
  return &set.interfaces[data.Reserved - 1];
}

void FillElement(const DeviceSet& set, std::size_t index, SP_DEVINFO_DATA* data) {
  data->ClassGuid = set.interfaceClass;
  data->DevInst = set.elements[index].node;
  data->Reserved = index + 1;
}

}  // namespace

void AddSetElement(DeviceSet* set, DEVINST node, const std::vector<std::string>& paths) {
  const std::size_t element = set->elements.size();
  set->elements.push_back(SetElement{node, {}});
  for (const std::string& path : paths) {
    set->elements.back().interfaces.push_back(set->interfaces.size());
    set->interfaces.push_back(SetInterface{path, element});
  }
}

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
  try {
    if (SameGuid(*classGuid, kHidInterfaceClass)) {
      AddHidInterfaces(set);
    } else {
      AddUsbInterfaces(set);
    }
  } catch (const std::bad_alloc&) {
    delete set;
    FailWith(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = AddHandle(HandleKind::DeviceSet, set);
  if (handle == nullptr) {
    delete set;
    FailWith(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD memberIndex,
                                  PSP_DEVINFO_DATA deviceInfoData) {
  const DeviceSet* set = SetOf(handle);
  if (set == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  if (deviceInfoData == nullptr || deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    return FailWith(ERROR_INVALID_USER_BUFFER);
  }
  if (memberIndex >= set->elements.size()) return FailWith(ERROR_NO_MORE_ITEMS);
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
  // Counted through one element's interfaces, or through the whole set's.
  std::size_t found = 0;
  if (deviceInfoData != nullptr) {
    if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
      return FailWith(ERROR_INVALID_USER_BUFFER);
    }
    const SetElement* element = ElementOf(*set, *deviceInfoData);
    if (element == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    if (memberIndex >= element->interfaces.size()) return FailWith(ERROR_NO_MORE_ITEMS);
    found = element->interfaces[memberIndex];
  } else {
    if (memberIndex >= set->interfaces.size()) return FailWith(ERROR_NO_MORE_ITEMS);
    found = memberIndex;
  }
  if (!SameGuid(*interfaceClassGuid, set->interfaceClass)) return FailWith(ERROR_NO_MORE_ITEMS);
  deviceInterfaceData->InterfaceClassGuid = set->interfaceClass;
  deviceInterfaceData->Flags = 0x1;  // SPINT_ACTIVE
  deviceInterfaceData->Reserved = found + 1;
  return TRUE;
}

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
  const SetInterface* found = InterfaceOf(*set, *deviceInterfaceData);
  if (found == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
  const DWORD needed =
      static_cast<DWORD>(kDetailPathOffset + (found->path.size() + 1) * sizeof(WCHAR));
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
  if (deviceInfoData != nullptr) {
    if (deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
      return FailWith(ERROR_INVALID_USER_BUFFER);
    }
    FillElement(*set, found->element, deviceInfoData);
  }
  // The path runs on past the record's one-character array, into the rest of
  // the caller's buffer.
  const std::wstring path = WideFromAscii(found->path);
  std::memcpy(reinterpret_cast<unsigned char*>(detailData) + kDetailPathOffset, path.c_str(),
              (path.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
  DeviceSet* set = SetOf(handle);
  if (set == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  RemoveHandle(handle);
  delete set;
  return TRUE;
}
