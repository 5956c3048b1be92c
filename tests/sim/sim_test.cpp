/*
 * Makes the platform calls that the tests share, from opening a device to listing the paths in a
 * set. The fixture's helpers for opening a panel go through Open, whose flags decide whether the
 * handle takes overlapped requests. PathsOf accepts a set of any class, including one from HidSet,
 * and uses only the set and the class it is given. Its calls are platform calls like those of the
 * tests, so they too meet faults and count as occurrences.
 */
#include "sim_test.h"

#include <cstddef>

namespace simtest {

HANDLE SimTest::Open(const std::wstring& path, DWORD flags) {
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, flags, nullptr);
}

HDEVINFO SimTest::HidSet() {
  GUID hid;
  HidD_GetHidGuid(&hid);
  return SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
}

std::string SimTest::Misuse() const {
  std::string all;
  for (const std::string& entry : sim.misuse()) all += entry + "\n";
  return all;
}

tevsim::Report Command(std::uint8_t command) {
  tevsim::Report report{};
  report[0] = 0xEC;
  report[1] = command;
  return report;
}

// Both loops run until enumeration fails and do not look at the error, so a failure ends the list
// just as its natural end does.
std::vector<std::wstring> PathsOf(HDEVINFO set, const GUID& interfaceClass) {
  std::vector<std::wstring> paths;
  SP_DEVINFO_DATA element;
  element.cbSize = sizeof element;
  for (DWORD k = 0; SetupDiEnumDeviceInfo(set, k, &element); ++k) {
    SP_DEVICE_INTERFACE_DATA data;
    data.cbSize = sizeof data;
    for (DWORD m = 0; SetupDiEnumDeviceInterfaces(set, &element, &interfaceClass, m, &data); ++m) {
      DWORD required = 0;
      // Expected to fail while setting the size, so the result is ignored. If no size is set,
      // required stays 0 and the buffer still has one element to hold cbSize.
      SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
      std::vector<std::max_align_t> buffer(required / sizeof(std::max_align_t) + 1);
      auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
      detail->cbSize = sizeof *detail;
      if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr)) {
        paths.emplace_back(detail->DevicePath);
      }
    }
  }
  return paths;
}

}  // namespace simtest
