#include "platform/linux/usb_devices.h"

#include "platform/linux/guids.h"

namespace {

struct KnownUsbDevice {
  GUID interfaceClass;
  std::uint16_t vendorId;
  std::uint16_t productId;
};

constexpr KnownUsbDevice kKnownUsbDevices[] = {
    // The panels' frame interface, {6DE38B4B-569D-47F4-830E-6E84B65F0B50}.
    {{0x6DE38B4B, 0x569D, 0x47F4, {0x83, 0x0E, 0x6E, 0x84, 0xB6, 0x5F, 0x0B, 0x50}},
     0x0B05,
     0x1988},
};

// The most ports a chain can have: USB allows five hubs below the root hub,
// libusb's buffer takes seven.
constexpr int kMaxPorts = 7;

}  // namespace

bool IsKnownUsbDevice(const GUID& interfaceClass, std::uint16_t vendorId, std::uint16_t productId) {
  for (const KnownUsbDevice& known : kKnownUsbDevices) {
    if (SameGuid(known.interfaceClass, interfaceClass) && known.vendorId == vendorId &&
        known.productId == productId) {
      return true;
    }
  }
  return false;
}

bool UsbLocationOf(libusb_device* device, int* bus, std::vector<std::uint8_t>* ports) {
  std::uint8_t numbers[kMaxPorts];
  const int count = libusb_get_port_numbers(device, numbers, kMaxPorts);
  if (count <= 0) return false;
  *bus = libusb_get_bus_number(device);
  ports->assign(numbers, numbers + count);
  return true;
}
