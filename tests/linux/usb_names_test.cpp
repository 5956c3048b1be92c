// The USB interface names that tie a hidraw node's USB device to the libusb
// device of the same panel, and the paths built from them.
#include "platform/linux/usb_names.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* text;
  bool valid;
  UsbInterfaceName name;
};

const NameCase kNameCases[] = {
    {"3-1:1.0", true, {3, {1}, 1, 0}},
    {"1-1.4.2:2.3", true, {1, {1, 4, 2}, 2, 3}},
    {"12-3.10:1.15", true, {12, {3, 10}, 1, 15}},
    {"1-1.2.3.4.5.6.7:1.0", true, {1, {1, 2, 3, 4, 5, 6, 7}, 1, 0}},
    {"1-1.2.3.4.5.6.7.1:1.0", false, {}},  // deeper than USB goes
    {"usb1", false, {}},                   // a root hub has no port
    {"1-1", false, {}},                    // the device, not an interface
    {"1-1:1", false, {}},
    {"1-:1.0", false, {}},
    {"1-1.:1.0", false, {}},
    {"1-0:1.0", false, {}},  // ports count from 1
    {"1-255:1.0", true, {1, {255}, 1, 0}},
    {"1-256:1.0", false, {}},  // a hub has at most 255 ports
    {"1-1:1.0x", false, {}},
    {"1-1:1.0/power", false, {}},
    {"", false, {}},
};

TEST(UsbNames, ReadsInterfaceNamesAndWritesThemBack) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.text);
    UsbInterfaceName read = {};
    ASSERT_EQ(ParseUsbInterfaceName(c.text, &read), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(read.bus, c.name.bus);
    EXPECT_EQ(read.ports, c.name.ports);
    EXPECT_EQ(read.configuration, c.name.configuration);
    EXPECT_EQ(read.interfaceNumber, c.name.interfaceNumber);
    EXPECT_EQ(UsbInterfaceNameText(read), c.text);
  }
}

TEST(UsbNames, OnlyPathsUnderTheUsbDevicesDirectoryNameInterfaces) {
  const UsbInterfaceName name = {2, {1, 3}, 1, 1};
  const std::string path = UsbInterfacePath(name);
  EXPECT_EQ(path, std::string("/sys/bus/usb/devices/2-1.3:1.1"));
  UsbInterfaceName read = {};
  ASSERT_TRUE(ParseUsbInterfacePath(path, &read));
  EXPECT_EQ(read.ports, name.ports);
  EXPECT_FALSE(ParseUsbInterfacePath("/dev/hidraw0", &read));
  EXPECT_FALSE(ParseUsbInterfacePath("/sys/class/hidraw/2-1.3:1.1", &read));
}

}  // namespace
