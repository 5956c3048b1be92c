// The panels' WinUSB interface class: the vendor-specific interfaces of the
// USB devices known for it, each an element of its own as on Windows, where
// every such interface is a device node below its USB device.
#include <algorithm>
#include <tuple>

#include "platform/linux/device_sets.h"
#include "platform/linux/device_tree.h"
#include "platform/linux/sysfs.h"
#include "platform/linux/usb_devices.h"
#include "platform/linux/usb_names.h"

namespace {

void CollectVendorInterfaces(libusb_device* device, const GUID& interfaceClass,
                             std::vector<UsbInterfaceName>* names) {
  libusb_device_descriptor descriptor;
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return;
  if (!IsKnownUsbDevice(interfaceClass, descriptor.idVendor, descriptor.idProduct)) return;
  UsbInterfaceName name = {};
  if (!UsbLocationOf(device, &name.bus, &name.ports)) return;
  libusb_config_descriptor* config = nullptr;
  // An unconfigured device has no interfaces to offer.
  if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) return;
  name.configuration = config->bConfigurationValue;
  try {
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface& entry = config->interface[i];
      if (entry.num_altsetting < 1) continue;
      const libusb_interface_descriptor& setting = entry.altsetting[0];
      if (setting.bInterfaceClass != LIBUSB_CLASS_VENDOR_SPEC) continue;
      name.interfaceNumber = setting.bInterfaceNumber;
      names->push_back(name);
    }
  } catch (...) {
    libusb_free_config_descriptor(config);
    throw;
  }
  libusb_free_config_descriptor(config);
}

// Every vendor-specific interface of the known devices present, in the
// order of their names, so that the listing is stable.
std::vector<UsbInterfaceName> FindVendorInterfaces(const GUID& interfaceClass) {
  std::vector<UsbInterfaceName> names;
  libusb_context* context = nullptr;
  // Without USB support in the kernel there is nothing to list.
  if (libusb_init(&context) != LIBUSB_SUCCESS) return names;
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(context, &devices);
  try {
    for (ssize_t i = 0; i < count; ++i) {
      CollectVendorInterfaces(devices[i], interfaceClass, &names);
    }
  } catch (...) {
    libusb_free_device_list(devices, 1);
    libusb_exit(context);
    throw;
  }
  if (count >= 0) libusb_free_device_list(devices, 1);
  libusb_exit(context);
  std::sort(names.begin(), names.end(), [](const UsbInterfaceName& a, const UsbInterfaceName& b) {
    return std::tie(a.bus, a.ports, a.interfaceNumber) <
           std::tie(b.bus, b.ports, b.interfaceNumber);
  });
  return names;
}

}  // namespace

void AddUsbInterfaces(DeviceSet* set) {
  for (const UsbInterfaceName& name : FindVendorInterfaces(set->interfaceClass)) {
    const std::string path = UsbInterfacePath(name);
    AddSetElement(set, NodeOfDirectory(ResolvedPath(path)), {path});
  }
}
