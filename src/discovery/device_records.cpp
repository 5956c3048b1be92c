#include "discovery/device_records.h"

#include <new>

#include "discovery/hid_enumeration.h"
#include "state/module_state.h"

void RegisterDevices(std::int32_t vid, std::int32_t pid) {
  for (const std::wstring& path : FilterPathsByVidPid(vid, pid)) {
    // Out of memory: the device and those after it stay unregistered, so that
    // the records that are there keep their positions.
    DeviceRecord* record =
        new (std::nothrow) DeviceRecord{std::wstring(), INVALID_HANDLE_VALUE, LastCountingPass()};
    if (record == nullptr) return;
    try {
      record->devicePath = path;
      deviceRecords.push_back(record);
    } catch (const std::bad_alloc&) {
      delete record;
      return;
    }
  }
}

void EnsureRegistered(std::int32_t index) {
  if (index < 0 || index >= kMaxDevices) return;
  const DeviceSlot slot = deviceSlots[index];
  if (slot.registered) return;
  RegisterDevices(slot.vid, slot.pid);
  // One RegisterDevices call covers the devices sharing these IDs, so their slots are marked
  // together: with two identical panels, the second slot returns early instead of appending both
  // again.
  for (DeviceSlot& other : deviceSlots) {
    if (other.vid == slot.vid && other.pid == slot.pid) other.registered = true;
  }
}

void RefreshSlots() {
  CountPanels();
  for (std::int32_t d = deviceCount; d < kMaxDevices; ++d) {
    deviceSlots[d].vid = 0;
    deviceSlots[d].pid = 0;
  }
}

void FollowPanels() {
  std::vector<DeviceRecord*> followed;
  try {
    followed.reserve(static_cast<std::size_t>(deviceCount));
  } catch (const std::bad_alloc&) {
    return;  // the list stays as it is; RecordAt stays within it
  }
  for (std::int32_t d = 0; d < deviceCount && d < kMaxDevices; ++d) {
    const std::wstring& path = panelStates[d].foundHidPath;
    if (path.empty()) break;  // nothing known about this index: no record from here on
    DeviceRecord* record = nullptr;
    for (DeviceRecord*& candidate : deviceRecords) {
      if (candidate != nullptr && candidate->devicePath == path) {
        record = candidate;
        candidate = nullptr;  // taken
        break;
      }
    }
    if (record == nullptr) {
      record =
          new (std::nothrow) DeviceRecord{std::wstring(), INVALID_HANDLE_VALUE, LastCountingPass()};
      if (record == nullptr) break;
      try {
        record->devicePath = path;
      } catch (const std::bad_alloc&) {
        delete record;
        break;
      }
    }
    followed.push_back(record);  // within the reserved capacity
  }
  for (DeviceRecord* stale : deviceRecords) delete stale;
  deviceRecords.swap(followed);
}

void CloseHidHandleOf(DeviceRecord* record) {
  if (IsValidHandle(record->hidHandle)) CloseHandle(record->hidHandle);
  record->hidHandle = INVALID_HANDLE_VALUE;
}

void ReleaseDeviceRecords() {
  for (DeviceRecord* record : deviceRecords) delete record;
  // Swapping with an empty temporary also gives up the capacity, which clear() would keep.
  std::vector<DeviceRecord*>().swap(deviceRecords);
}

DeviceRecord* RecordAt(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= deviceRecords.size()) return nullptr;
  return deviceRecords[static_cast<std::size_t>(index)];
}
