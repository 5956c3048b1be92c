/*
 * Gathers the interface paths of a device class from two places, hidraw nodes listed by udev and
 * vendor-specific interfaces read from libusb descriptors. The USB search creates a libusb context
 * for each call, collects names into one vector, and releases the context before udev is asked for
 * the syspath behind each name. No device is opened or claimed here, and no state is kept between
 * calls.
 */
#include "platform/linux/interface_sources.h"

#include <libusb.h>

#include <algorithm>
#include <tuple>

#include "platform/linux/guids.h"
#include "platform/linux/udev_devices.h"
#include "platform/linux/usb_names.h"

namespace {

// On Windows a device-interface class is what the device's driver package
// registers; here the panels' class is their IDs.
bool IsKnownUsbDevice(const GUID& interfaceClass, const libusb_device_descriptor& descriptor) {
  // Both must hold, so a search for another class finds nothing even while a panel is plugged in.
  return SameGuid(interfaceClass, kPanelInterfaceClass) &&
         IsPanel(descriptor.idVendor, descriptor.idProduct);
}

void CollectVendorInterfaces(libusb_device* device, const GUID& interfaceClass,
                             std::vector<UsbInterfaceName>* names) {
  libusb_device_descriptor descriptor;
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return;
  if (!IsKnownUsbDevice(interfaceClass, descriptor)) return;
  UsbInterfaceName name = {};
  if (!UsbLocationOf(device, &name.bus, &name.ports)) return;
  libusb_config_descriptor* config = nullptr;
  // An unconfigured device has no interfaces to offer.
  if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) return;
  // OpenDevice later compares this value with the device's current configuration and refuses the
  // open when they differ.
  name.configuration = config->bConfigurationValue;
  // push_back can throw, and the descriptor is a plain C allocation that no destructor would
  // release.
  try {
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface& entry = config->interface[i];
      if (entry.num_altsetting < 1) continue;
      const libusb_interface_descriptor& setting = entry.altsetting[0];
      if (setting.bInterfaceClass != LIBUSB_CLASS_VENDOR_SPEC) continue;
      // The number comes from the descriptor, not from i, because interface numbers need not match
      // their positions.
      name.interfaceNumber = setting.bInterfaceNumber;
      names->push_back(name);
    }
  } catch (...) {
    libusb_free_config_descriptor(config);
    throw;
  }
  libusb_free_config_descriptor(config);
}

std::vector<UsbInterfaceName> FindVendorInterfaces(const GUID& interfaceClass) {
  std::vector<UsbInterfaceName> names;
  libusb_context* context = nullptr;
  // Without USB support in the kernel there is nothing to list.
  if (libusb_init(&context) != LIBUSB_SUCCESS) return names;
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(context, &devices);
  try {
    // A failed listing gives a negative count, so the loop is skipped and there is no list to
    // free.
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
  // Ports compare element by element, so on one bus {1} comes before {1, 2}, and that before {2}.
  std::sort(names.begin(), names.end(), [](const UsbInterfaceName& a, const UsbInterfaceName& b) {
    return std::tie(a.bus, a.ports, a.interfaceNumber) <
           std::tie(b.bus, b.ports, b.interfaceNumber);
  });
  return names;
}

}  // namespace

std::vector<FoundInterface> FindHidInterfaces() {
  std::vector<FoundInterface> found;
  for (const HidrawDevice& device : ListHidrawDevices()) {
    found.push_back(FoundInterface{device.syspath, device.node});
  }
  return found;
}

std::vector<FoundInterface> FindUsbInterfaces(const GUID& interfaceClass) {
  std::vector<FoundInterface> found;
  for (const UsbInterfaceName& name : FindVendorInterfaces(interfaceClass)) {
    const std::string device = UsbSyspath(UsbInterfaceNameText(name));
    // An empty syspath means udev no longer finds the interface, for example after an unplug since
    // the libusb listing.
    if (!device.empty()) found.push_back(FoundInterface{device, UsbInterfacePath(name)});
  }
  return found;
}
