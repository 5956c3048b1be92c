#include "discovery/hid_enumeration.h"

#include <cstdlib>
#include <new>

#include "discovery/device_gone.h"
#include "discovery/interface_detail.h"
#include "discovery/usb_device.h"
#include "state/module_state.h"

namespace {

// Whether the last counting pass saw every HID interface present. It did not
// when the set was not available, a detail query failed or memory ran out:
// a panel it did not number may still be there.
bool lastPassSawEverything = true;

// Counting passes since load, the last one's number.
std::uint64_t countingPasses = 0;

// One HID interface present: its path and the device node of its element.
struct HidInterface {
  std::wstring path;
  DEVINST node;
};

// Every HID interface present. False when the device-information set is not
// available; `error` then holds its code.
bool CollectHidInterfaces(std::vector<HidInterface>* interfaces, DWORD* error) {
  GUID hidGuid;
  HidD_GetHidGuid(&hidGuid);
  HDEVINFO set =
      SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  // Out of memory the search ends where it is, so that the interfaces listed
  // are the first ones in search order and every index found stays right.
  bool outOfMemory = false;
  SP_DEVINFO_DATA element;
  element.cbSize = sizeof element;
  for (DWORD k = 0; !outOfMemory && SetupDiEnumDeviceInfo(set, k, &element); ++k) {
    SP_DEVICE_INTERFACE_DATA interfaceData;
    interfaceData.cbSize = sizeof interfaceData;
    for (DWORD m = 0; SetupDiEnumDeviceInterfaces(set, &element, &hidGuid, m, &interfaceData);
         ++m) {
      std::wstring path;
      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail = nullptr;
      const PathRead read = ReadInterfaceDetail(set, &interfaceData, &detail, &path);
      std::free(detail);
      outOfMemory = read == PathRead::OutOfMemory;
      // A failed detail query skips the rest of this element's interfaces.
      if (read != PathRead::Read) {
        lastPassSawEverything = false;
        break;
      }
      try {
        interfaces->push_back(HidInterface{std::move(path), element.DevInst});
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
        break;
      }
    }
  }
  if (outOfMemory) lastPassSawEverything = false;
  SetupDiDestroyDeviceInfoList(set);
  return true;
}

enum class IdsRead { Read, DeviceGone, Unreadable };

// Opens a HID interface just long enough to read its vendor and product ID.
// Unreadable when it cannot be opened or read and is still there (another
// program holds the interface, access is denied); DeviceGone when the path
// no longer opens or the device went.
IdsRead ReadHidIds(const std::wstring& path, std::int32_t* vid, std::int32_t* pid) {
  HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return IsOpenOfGoneDevice(GetLastError()) ? IdsRead::DeviceGone : IdsRead::Unreadable;
  }
  HIDD_ATTRIBUTES attributes;
  attributes.Size = sizeof attributes;
  const bool read = HidD_GetAttributes(handle, &attributes) != FALSE;
  const DWORD error = read ? ERROR_SUCCESS : GetLastError();
  CloseHandle(handle);
  if (!read) return IsDeviceGoneError(error) ? IdsRead::DeviceGone : IdsRead::Unreadable;
  *vid = attributes.VendorID;  // widened without sign
  *pid = attributes.ProductID;
  return IdsRead::Read;
}

// The device record that holds this HID interface path, or null: the panel
// behind it has been found before when there is one.
DeviceRecord* RecordWithPath(const std::wstring& path) {
  for (DeviceRecord* record : deviceRecords) {
    if (record != nullptr && record->devicePath == path) return record;
  }
  return nullptr;
}

// Notes which panel index `d` now holds. Out of memory, the index keeps no
// path, so nothing is paired with it or sent to it on a guess.
void NoteFoundPanel(std::int32_t d, const HidInterface& found) {
  PanelState& state = panelStates[d];
  try {
    state.foundHidPath = found.path;
    state.foundUsbDevice = UsbDeviceIdOf(found.node);
  } catch (const std::bad_alloc&) {
    state.foundHidPath.clear();
    state.foundUsbDevice.clear();
  }
}

}  // namespace

std::int32_t EnumerateSupportedDevices() {
  std::vector<HidInterface> interfaces;
  DWORD error = 0;
  const std::uint64_t pass = ++countingPasses;
  lastPassSawEverything = true;
  if (!CollectHidInterfaces(&interfaces, &error)) {
    lastPassSawEverything = false;
    DebugMessage("[DADOZI][dll] hDevInfo Failed , error code = %d\n", static_cast<int>(error));
  }
  std::int32_t count = 0;
  for (const HidInterface& found : interfaces) {
    // The tables hold kMaxDevices entries; further panels are left out.
    if (count == kMaxDevices) break;
    std::int32_t vid = 0;
    std::int32_t pid = 0;
    DeviceRecord* known = RecordWithPath(found.path);
    switch (ReadHidIds(found.path, &vid, &pid)) {
      case IdsRead::Read:
        if (known != nullptr && vid == kPanelVendorId && pid == kPanelProductId) {
          known->lastReadPass = pass;
        }
        break;
      case IdsRead::DeviceGone:
        continue;
      case IdsRead::Unreadable:
        // A panel the library knows, still listed under its path, keeps its
        // index and its state through a passing miss: it is counted in the
        // one pass after the one that last read it. Past that it is taken
        // for a panel that another program holds exclusively, and is not
        // counted until it can be read again.
        if (known == nullptr || known->lastReadPass + 1 != pass) continue;
        vid = kPanelVendorId;
        pid = kPanelProductId;
        break;
    }
    if (vid != kPanelVendorId || pid != kPanelProductId) continue;
    deviceSlots[count].vid = kPanelVendorId;
    deviceSlots[count].pid = kPanelProductId;
    if (supportedModel.vid == kPanelVendorId && supportedModel.pid == kPanelProductId) {
      capabilities[count] = supportedModel;
    }
    NoteFoundPanel(count, found);
    ++count;
  }
  Sleep(kEnumerationPauseMs);
  return count;
}

bool LastPassSawEverything() { return lastPassSawEverything; }

PathList ListHidInterfacePaths() {
  std::vector<HidInterface> interfaces;
  DWORD error = 0;
  PathList paths;
  if (!CollectHidInterfaces(&interfaces, &error)) return paths;
  try {
    paths.reserve(interfaces.size());
    for (HidInterface& found : interfaces) paths.push_back(std::move(found.path));
  } catch (const std::bad_alloc&) {
    // The paths listed so far stand.
  }
  return paths;
}

PathList FilterPathsByVidPid(std::int32_t vid, std::int32_t pid) {
  PathList matches;
  for (const std::wstring& path : ListHidInterfacePaths()) {
    std::int32_t foundVid = 0;
    std::int32_t foundPid = 0;
    if (ReadHidIds(path, &foundVid, &foundPid) != IdsRead::Read) continue;
    if (foundVid != vid || foundPid != pid) continue;
    try {
      matches.push_back(path);
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  return matches;
}

void CountPanels() { deviceCount = EnumerateSupportedDevices(); }

std::uint64_t LastCountingPass() { return countingPasses; }
