/*
 * Answers questions about devices through libudev: a sorted list of hidraw nodes, the properties
 * of one device by syspath, and the syspath of a USB name. Each public function creates its own
 * udev context and drops it on return, so calls share no state. Strings are copied out of libudev
 * before the objects that own them are released. A failure along the way shows up as an empty or
 * shorter result, or as false.
 */
#include "platform/linux/udev_devices.h"

#include <libudev.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// One deleter serves the three libudev types, with the overload chosen by pointer type. unique_ptr
// does not call it for null.
struct UdevUnref {
  void operator()(udev* context) const { udev_unref(context); }
  void operator()(udev_device* device) const { udev_device_unref(device); }
  void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevUnref>;

// libudev returns null for a missing property, and building a std::string from null is undefined.
std::string Text(const char* value) { return value != nullptr ? value : std::string(); }

// "0b05" -> 0x0B05; 0 for anything else.
std::uint16_t HexId(const char* text) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 16);
  // Parsing has to stop exactly four characters in and at the end of the text: "b05" stops after
  // three and "0b051" after five, so both give 0.
  return end == text + 4 && *end == '\0' ? static_cast<std::uint16_t>(value) : 0;
}

// The number of "hidrawN"; -1 when the name carries none.
int NumberOf(udev_device* device) {
  const char* digits = udev_device_get_sysnum(device);
  if (digits == nullptr || *digits == '\0') return -1;
  char* end = nullptr;
  const long number = std::strtol(digits, &end, 10);
  // The upper bound keeps the cast to int exact, even when strtol has clamped an overlong number
  // to LONG_MAX.
  return *end == '\0' && number >= 0 && number < 1000000 ? static_cast<int>(number) : -1;
}

// Fails only without a device node or a usable number. A node with no USB device above it still
// succeeds, with onUsb false and both IDs 0, since HexId turns null into 0.
bool ReadHidraw(udev_device* device, HidrawDevice* found) {
  const char* node = udev_device_get_devnode(device);
  const int number = NumberOf(device);
  if (node == nullptr || number < 0) return false;
  // The parent is owned by its child and released with it.
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
  const char* vendor = usb != nullptr ? udev_device_get_sysattr_value(usb, "idVendor") : nullptr;
  const char* product = usb != nullptr ? udev_device_get_sysattr_value(usb, "idProduct") : nullptr;
  *found = HidrawDevice{number,         node,          Text(udev_device_get_syspath(device)),
                        usb != nullptr, HexId(vendor), HexId(product)};
  return true;
}

}  // namespace

std::vector<HidrawDevice> ListHidrawDevices() {
  std::vector<HidrawDevice> devices;
  const UdevPtr<udev> context(udev_new());
  // A failed context leaves this null too, so one test below covers both. Being declared after the
  // context, it is also released before it.
  const UdevPtr<udev_enumerate> enumerate(context ? udev_enumerate_new(context.get()) : nullptr);
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0) {
    return devices;  // no udev view of the devices: nothing to list
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    // The entry's name is a syspath. A device that has gone since the scan gives null here and is
    // left out.
    const UdevPtr<udev_device> device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    HidrawDevice found;
    if (device && ReadHidraw(device.get(), &found)) devices.push_back(found);
  }
  // udev lists devices by their place in the tree, which says nothing of
  // their node numbers.
  std::sort(devices.begin(), devices.end(),
            [](const HidrawDevice& a, const HidrawDevice& b) { return a.number < b.number; });
  return devices;
}

bool ReadUdevDevice(const std::string& syspath, UdevDevice* device) {
  const UdevPtr<udev> context(udev_new());
  const UdevPtr<udev_device> found(
      context ? udev_device_new_from_syspath(context.get(), syspath.c_str()) : nullptr);
  // The caller's *device is left untouched on failure.
  if (!found) return false;
  // The parent is borrowed from found, so it gets no UdevPtr, which would release it a second
  // time, and its path is copied while found is alive.
  udev_device* parent = udev_device_get_parent(found.get());
  const std::string devtype = Text(udev_device_get_devtype(found.get()));
  // The devtype decides which attributes are read: "1-2:1.0" is a usb_interface, so it gets an
  // interface number while both ID strings stay empty.
  const bool usbDevice = devtype == "usb_device";
  const bool usbInterface = devtype == "usb_interface";
  *device = UdevDevice{
      Text(udev_device_get_sysname(found.get())),
      Text(udev_device_get_subsystem(found.get())),
      devtype,
      parent != nullptr ? Text(udev_device_get_syspath(parent)) : std::string(),
      usbDevice ? Text(udev_device_get_sysattr_value(found.get(), "idVendor")) : std::string(),
      usbDevice ? Text(udev_device_get_sysattr_value(found.get(), "idProduct")) : std::string(),
      usbInterface ? Text(udev_device_get_sysattr_value(found.get(), "bInterfaceNumber"))
                   : std::string()};
  return true;
}

std::string UsbSyspath(const std::string& sysname) {
  const UdevPtr<udev> context(udev_new());
  const UdevPtr<udev_device> found(
      context ? udev_device_new_from_subsystem_sysname(context.get(), "usb", sysname.c_str())
              : nullptr);
  // The path belongs to found, so it is returned as a copy.
  return found ? Text(udev_device_get_syspath(found.get())) : std::string();
}
