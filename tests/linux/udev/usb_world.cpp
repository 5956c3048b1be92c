/*
 * Composes, as text, the umockdev records for a made-up USB tree of a host controller, buses,
 * hubs, panels and other devices. A call for a USB device builds its binary descriptors, appends
 * the device's record, then those of its interfaces and hidraw node if it has them. Everything
 * gathers in one string in call order, so a parent added first is also recorded first. The
 * building calls return the world, so they can be chained.
 */
#include "udev/usb_world.h"

#include <cstdio>
#include <cstdlib>

namespace tevudevtest {

namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes* bytes, const Bytes& more) {
  bytes->insert(bytes->end(), more.begin(), more.end());
}

std::uint8_t Low(unsigned value) { return static_cast<std::uint8_t>(value & 0xFF); }
// The cast keeps one byte, so the pair splits values up to 0xFFFF: 512 gives Low 0x00 and High
// 0x02, written low byte first as USB descriptors want.
std::uint8_t High(unsigned value) { return static_cast<std::uint8_t>(value >> 8); }

Bytes DeviceDescriptor(std::uint16_t vendorId, std::uint16_t productId, std::uint8_t deviceClass) {
  // The first byte is the descriptor's own length, so the list must stay at 18 bytes. The release
  // bytes 0x00, 0x01 agree with the 100 that ends PRODUCT in the device records.
  return {18,
          1,
          0x00,
          0x02,
          deviceClass,
          0,
          0,
          64,
          Low(vendorId),
          High(vendorId),
          Low(productId),
          High(productId),
          0x00,
          0x01,
          0,
          0,
          0,
          1};
}

Bytes InterfaceDescriptor(std::uint8_t number, std::uint8_t endpoints,
                          std::uint8_t interfaceClass) {
  return {9, 4, number, 0, endpoints, interfaceClass, 0, 0, 0};
}

// Type 3 is an interrupt pipe and gets a polling interval of 1; a bulk pipe, type 2, gets 0. The
// top bit of the address marks the direction: 0x81 is IN, 0x01 is OUT.
Bytes Endpoint(std::uint8_t address, std::uint8_t type, unsigned packetSize) {
  return {7,
          5,
          address,
          type,
          Low(packetSize),
          High(packetSize),
          type == 3 ? std::uint8_t{1} : std::uint8_t{0}};
}

// The device descriptor and its one configuration with these interfaces.
Bytes Descriptors(const Bytes& device, std::uint8_t interfaces, const Bytes& body) {
  Bytes all = device;
  // The length covers the 9-byte configuration header and all that follows, but not the device
  // descriptor. A panel with both interfaces has a body of 9+7+9+7+7 = 39 bytes, so total is 48.
  const unsigned total = 9 + static_cast<unsigned>(body.size());
  Append(&all, {9, 2, Low(total), High(total), interfaces, 1, 0, 0xC0, 50});
  Append(&all, body);
  return all;
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  char digits[3];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// A HID device's name as the kernel gives it: "0003:046D:C077.0001".
std::string HidName(unsigned bus, std::uint16_t vendorId, std::uint16_t productId, int sequence) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%04X:%04X.%04X", bus, vendorId, productId,
                static_cast<unsigned>(sequence));
  return text;
}

std::string Number3(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", value);
  return text;
}

std::string RootHubPath(int bus) {
  return std::string(kHostController) + "/usb" + std::to_string(bus);
}

}  // namespace

std::string UsbDevicePath(const std::string& name) {
  // "2-1.3" hangs below "2-1", which hangs below bus 2's root hub.
  const std::size_t dash = name.find('-');
  std::string path = RootHubPath(std::atoi(name.substr(0, dash).c_str()));
  // Each dot ends the name of one hub on the way down. For "1-1.4.2" the loop adds "/1-1" and
  // "/1-1.4", and the return adds the full name; a name without a dot goes straight below the root
  // hub.
  for (std::size_t at = name.find('.', dash); at != std::string::npos;
       at = name.find('.', at + 1)) {
    path += "/" + name.substr(0, at);
  }
  return path + "/" + name;
}

// Without the bus the records start empty and hold only what later calls add. With it the
// controller's record comes first, then bus 1 below it.
UsbWorld::UsbWorld(bool withBus) {
  if (!withBus) return;
  records_ =
      std::string("P: ") + (kHostController + 4) + "\nE: SUBSYSTEM=pci\nE: DRIVER=xhci_hcd\n\n";
  Bus(1);
}

UsbWorld& UsbWorld::Bus(int bus) {
  const Bytes hub = Descriptors(DeviceDescriptor(0x1D6B, 0x0002, 9), 1, [] {
    Bytes body = InterfaceDescriptor(0, 1, 9);
    Append(&body, Endpoint(0x81, 3, 4));
    return body;
  }());
  UsbDevice(bus, RootHubPath(bus), 1, 0x1D6B, 0x0002, hub);
  return *this;
}

void UsbWorld::UsbDevice(const std::string& name, int deviceNumber, std::uint16_t vendorId,
                         std::uint16_t productId, const Bytes& descriptors) {
  UsbDevice(std::atoi(name.c_str()), UsbDevicePath(name), deviceNumber, vendorId, productId,
            descriptors);
}

void UsbWorld::UsbDevice(int bus, const std::string& syspath, int deviceNumber,
                         std::uint16_t vendorId, std::uint16_t productId,
                         const Bytes& descriptors) {
  const std::string busNumber = Number3(bus);
  const std::string number = Number3(deviceNumber);
  const std::string node = "bus/usb/" + busNumber + "/" + number;
  // PRODUCT carries the IDs without leading zeros, the attributes with them: vendor 0x0B05 gives
  // "b05" here and "0b05" in idVendor.
  char product[32];
  std::snprintf(product, sizeof product, "%x/%x/100", vendorId, productId);
  // A P: line takes the path without "/sys", hence substr(4). Bus 1, device 3 gets the node
  // bus/usb/001/003 and BUSNUM=001, but the attribute busnum=1.
  records_ += "P: " + syspath.substr(4) + "\nN: " + node +
              "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/" + node +
              "\nE: BUSNUM=" + busNumber + "\nE: DEVNUM=" + number + "\nE: PRODUCT=" + product +
              "\nA: busnum=" + std::to_string(bus) + "\nA: devnum=" + std::to_string(deviceNumber) +
              "\nA: idVendor=" + Hex4(vendorId) + "\nA: idProduct=" + Hex4(productId) +
              "\nA: bConfigurationValue=1\nA: speed=480\nH: descriptors=" + Hex(descriptors) +
              "\n\n";
}

void UsbWorld::Interface(const std::string& device, int number, int interfaceClass) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", number);
  records_ += "P: " + UsbDevicePath(device).substr(4) + "/" + device + ":1." +
              std::to_string(number) + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n" +
              "A: bInterfaceNumber=" + text +
              "\nA: bInterfaceClass=" + Hex4(interfaceClass).substr(2) + "\n\n";
}

// The parent must come without "/sys", since it goes into the P: lines as it is. The HID device is
// recorded before the hidraw node below it, and the node's number serves as its minor too.
void UsbWorld::Hidraw(const std::string& parent, const std::string& hidName, int hidraw) {
  const std::string node = "hidraw" + std::to_string(hidraw);
  records_ += "P: " + parent + "/" + hidName + "\nE: SUBSYSTEM=hid\n\n";
  records_ += "P: " + parent + "/" + hidName + "/hidraw/" + node + "\nN: " + node +
              "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + node +
              "\nE: MAJOR=240\nE: MINOR=" + std::to_string(hidraw) + "\n\n";
}

UsbWorld& UsbWorld::Hub(const std::string& name, int deviceNumber) {
  Bytes body = InterfaceDescriptor(0, 1, 9);
  Append(&body, Endpoint(0x81, 3, 1));
  UsbDevice(name, deviceNumber, 0x05E3, 0x0610,
            Descriptors(DeviceDescriptor(0x05E3, 0x0610, 9), 1, body));
  Interface(name, 0, 9);
  return *this;
}

UsbWorld& UsbWorld::Panel(const PanelPlace& place) {
  // Interface 0 is the HID channel; interface 1, when there, the frame
  // channel with its bulk OUT pipe and an interrupt IN pipe beside it.
  Bytes body = InterfaceDescriptor(0, 1, 3);
  Append(&body, Endpoint(0x82, 3, 64));
  if (place.winUsb) {
    Append(&body, InterfaceDescriptor(1, 2, 0xFF));
    Append(&body, Endpoint(0x01, 2, 512));
    Append(&body, Endpoint(0x81, 3, 64));
  }
  UsbDevice(place.name, place.deviceNumber, 0x0B05, 0x1988,
            Descriptors(DeviceDescriptor(0x0B05, 0x1988, 0), place.winUsb ? 2 : 1, body));
  Interface(place.name, 0, 3);
  // The hidraw number doubles as the sequence in the HID name, so a panel with hidraw 2 lies under
  // 0003:0B05:1988.0002. Tests that spell out the path rely on this.
  Hidraw(UsbDevicePath(place.name).substr(4) + "/" + place.name + ":1.0",
         HidName(3, 0x0B05, 0x1988, place.hidraw), place.hidraw);
  if (place.winUsb) Interface(place.name, 1, 0xFF);
  return *this;
}

UsbWorld& UsbWorld::HidDevice(const std::string& name, int deviceNumber, int hidraw,
                              std::uint16_t vendorId, std::uint16_t productId) {
  Bytes body = InterfaceDescriptor(0, 1, 3);
  Append(&body, Endpoint(0x81, 3, 8));
  UsbDevice(name, deviceNumber, vendorId, productId,
            Descriptors(DeviceDescriptor(vendorId, productId, 0), 1, body));
  Interface(name, 0, 3);
  Hidraw(UsbDevicePath(name).substr(4) + "/" + name + ":1.0",
         HidName(3, vendorId, productId, hidraw), hidraw);
  return *this;
}

// With class 0xFF and a single bulk OUT endpoint, this device gets no hidraw node.
UsbWorld& UsbWorld::VendorDevice(const std::string& name, int deviceNumber, std::uint16_t vendorId,
                                 std::uint16_t productId) {
  Bytes body = InterfaceDescriptor(0, 1, 0xFF);
  Append(&body, Endpoint(0x01, 2, 512));
  UsbDevice(name, deviceNumber, vendorId, productId,
            Descriptors(DeviceDescriptor(vendorId, productId, 0), 1, body));
  Interface(name, 0, 0xFF);
  return *this;
}

// Bus 5 is Bluetooth. No USB device stands above this node, so its IDs appear only in the HID
// name, such as 0005:0B05:1988.0005 for hidraw 5.
UsbWorld& UsbWorld::VirtualHid(int hidraw) {
  Hidraw("/devices/virtual/misc/uhid", HidName(5, 0x0B05, 0x1988, hidraw), hidraw);
  return *this;
}

}  // namespace tevudevtest
