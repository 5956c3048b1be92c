// Device worlds for umockdev, stated by the test: a root hub, hubs, panels,
// other HID devices, each laid out in sysfs as the kernel lays it out, with
// the descriptors libusb reads and the nodes the backend opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tevudevtest {

// The host controller that the root hubs of every bus hang below, as the
// USB 2 and USB 3 buses of one controller do.
constexpr const char* kHostController = "/sys/devices/pci0000:00/0000:00:14.0";

// The syspath of the USB device "1-2", "1-1.3", "2-4", ...
std::string UsbDevicePath(const std::string& name);

// The device side of one panel as the test means it: where it sits, its
// device number on the bus, its hidraw node's number, and whether its
// WinUSB interface is there.
struct PanelPlace {
  std::string name;  // "1-2"
  int deviceNumber;
  int hidraw;
  bool winUsb;
};

// umockdev records ("P: ...", "E: ...", "A: ...", "H: ...") of a world.
class UsbWorld {
 public:
  // The PCI host controller and bus 1's root hub; without them, devices to
  // add to a world already there.
  explicit UsbWorld(bool withBus = true);
  // Another bus's root hub. A device's bus is the number its name begins with.
  UsbWorld& Bus(int bus);
  UsbWorld& Hub(const std::string& name, int deviceNumber);
  UsbWorld& Panel(const PanelPlace& place);
  // A USB HID device of other IDs (a mouse), with its hidraw node.
  UsbWorld& HidDevice(const std::string& name, int deviceNumber, int hidraw, std::uint16_t vendorId,
                      std::uint16_t productId);
  // A device with one vendor-specific interface, as a panel's WinUSB one.
  UsbWorld& VendorDevice(const std::string& name, int deviceNumber, std::uint16_t vendorId,
                         std::uint16_t productId);
  // A hidraw node with the panels' IDs on no USB device (Bluetooth, through uhid).
  UsbWorld& VirtualHid(int hidraw);

  const std::string& records() const { return records_; }

 private:
  void UsbDevice(const std::string& name, int deviceNumber, std::uint16_t vendorId,
                 std::uint16_t productId, const std::vector<std::uint8_t>& descriptors);
  void UsbDevice(int bus, const std::string& syspath, int deviceNumber, std::uint16_t vendorId,
                 std::uint16_t productId, const std::vector<std::uint8_t>& descriptors);
  void Interface(const std::string& device, int number, int interfaceClass);
  void Hidraw(const std::string& parent, const std::string& hidName, int hidraw);

  std::string records_;
};

}  // namespace tevudevtest
