#include "platform/linux/usb_names.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A decimal number of at most three digits at `text[*at]`, as bus, port,
// configuration and interface numbers are; advances past it.
bool ReadNumber(const std::string& text, std::size_t* at, int* value) {
  std::size_t end = *at;
  while (end < text.size() && end - *at < 4 && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == *at || end - *at > 3) return false;
  *value = std::atoi(text.substr(*at, end - *at).c_str());
  *at = end;
  return true;
}

bool Expect(const std::string& text, std::size_t* at, char c) {
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  return true;
}

constexpr char kUsbDevicesDirectory[] = "/sys/bus/usb/devices/";

// The most ports a chain can have: USB allows five hubs below the root hub,
// libusb's buffer takes seven.
constexpr int kMaxPorts = 7;

// Not std::to_string: its digit table is a symbol of a kind that keeps the
// shared library that uses it from ever being unloaded.
std::string Decimal(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

}  // namespace

std::string UsbDeviceName(int bus, const std::vector<std::uint8_t>& ports) {
  std::string name = Decimal(bus);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    name += i == 0 ? "-" : ".";
    name += Decimal(ports[i]);
  }
  return name;
}

std::string UsbInterfaceNameText(const UsbInterfaceName& name) {
  return UsbDeviceName(name.bus, name.ports) + ":" + Decimal(name.configuration) + "." +
         Decimal(name.interfaceNumber);
}

bool ParseUsbInterfaceName(const std::string& text, UsbInterfaceName* name) {
  UsbInterfaceName read = {};
  std::size_t at = 0;
  if (!ReadNumber(text, &at, &read.bus) || !Expect(text, &at, '-')) return false;
  // A USB chain has at most seven tiers: the root hub and six below it.
  for (char separator = '-'; read.ports.empty() || separator == '.';) {
    int port = 0;
    if (!ReadNumber(text, &at, &port) || port < 1 || port > 255 || read.ports.size() == kMaxPorts) {
      return false;
    }
    read.ports.push_back(static_cast<std::uint8_t>(port));
    separator = at < text.size() ? text[at] : '\0';
    if (separator == '.') ++at;
  }
  if (!Expect(text, &at, ':') || !ReadNumber(text, &at, &read.configuration) ||
      !Expect(text, &at, '.') || !ReadNumber(text, &at, &read.interfaceNumber) ||
      at != text.size()) {
    return false;
  }
  *name = read;
  return true;
}

std::string UsbInterfacePath(const UsbInterfaceName& name) {
  return kUsbDevicesDirectory + UsbInterfaceNameText(name);
}

bool ParseUsbInterfacePath(const std::string& path, UsbInterfaceName* name) {
  const std::string directory = kUsbDevicesDirectory;
  if (path.compare(0, directory.size(), directory) != 0) return false;
  return ParseUsbInterfaceName(path.substr(directory.size()), name);
}

bool UsbLocationOf(libusb_device* device, int* bus, std::vector<std::uint8_t>* ports) {
  std::uint8_t numbers[kMaxPorts];
  const int count = libusb_get_port_numbers(device, numbers, kMaxPorts);
  if (count <= 0) return false;
  *bus = libusb_get_bus_number(device);
  ports->assign(numbers, numbers + count);
  return true;
}
