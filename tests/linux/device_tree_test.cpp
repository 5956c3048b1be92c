// The HID class and the device tree over a sysfs tree of the test's own: the
// listing order, the two-call detail query, and the device IDs met on the way
// from a hidraw node up to its USB device, which is what pairs a panel's HID
// interface with its WinUSB interface.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/guids.h"
#include "platform/linux/sysfs.h"
#include "platform/platform.h"
#include "scratch_directory.h"

namespace {

using tevlinuxtest::ScratchDirectory;

struct FakeDevice {
  std::string path;       // below sys/devices
  std::string subsystem;  // empty: none
  std::string uevent;
  std::vector<std::pair<std::string, std::string>> attributes;
};

const std::string kHub = "pci0000:00/0000:00:14.0/usb1";
const std::string kPanel = kHub + "/1-2";
const std::string kPanelHidraw = kPanel + "/1-2:1.0/0003:0B05:1988.0004/hidraw/hidraw10";
const std::string kMouse = kHub + "/1-1";
const std::string kMouseHidraw = kMouse + "/1-1:1.0/0003:046D:C077.0001/hidraw/hidraw2";

// Two USB devices on one root hub, each with a HID interface and its hidraw
// node, as the kernel lays them out.
const FakeDevice kWorld[] = {
    {"pci0000:00", "", "", {}},
    {"pci0000:00/0000:00:14.0", "pci", "DRIVER=xhci_hcd\n", {}},
    {kHub, "usb", "DEVTYPE=usb_device\n", {{"idVendor", "1d6b\n"}, {"idProduct", "0002\n"}}},
    {kPanel, "usb", "DEVTYPE=usb_device\n", {{"idVendor", "0b05\n"}, {"idProduct", "1988\n"}}},
    {kPanel + "/1-2:1.0", "usb", "DEVTYPE=usb_interface\n", {{"bInterfaceNumber", "00\n"}}},
    {kPanel + "/1-2:1.0/0003:0B05:1988.0004", "hid", "HID_ID=0003:00000B05:00001988\n", {}},
    {kPanelHidraw, "hidraw", "MAJOR=240\nMINOR=10\nDEVNAME=hidraw10\n", {}},
    {kMouse, "usb", "DEVTYPE=usb_device\n", {{"idVendor", "046d\n"}, {"idProduct", "c077\n"}}},
    {kMouse + "/1-1:1.0", "usb", "DEVTYPE=usb_interface\n", {{"bInterfaceNumber", "00\n"}}},
    {kMouse + "/1-1:1.0/0003:046D:C077.0001", "hid", "", {}},
    {kMouseHidraw, "hidraw", "MAJOR=240\nMINOR=2\nDEVNAME=hidraw2\n", {}},
};

class DeviceTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const FakeDevice& device : kWorld) {
      const std::string directory = "sys/devices/" + device.path;
      scratch_.writeFile(directory + "/uevent", device.uevent);
      for (const auto& [name, value] : device.attributes) {
        scratch_.writeFile(directory + "/" + name, value);
      }
      if (!device.subsystem.empty()) {
        scratch_.makeDirectory("sys/bus/" + device.subsystem);
        scratch_.makeLink(directory + "/subsystem",
                          scratch_.path() + "/sys/bus/" + device.subsystem);
      }
    }
    // The class directory lists the nodes in no particular order.
    scratch_.makeLink("sys/class/hidraw/hidraw10", "../../devices/" + kPanelHidraw);
    scratch_.makeLink("sys/class/hidraw/hidraw2", "../../devices/" + kMouseHidraw);
    savedSysfs_ = sysfsRoot;
    savedNodes_ = deviceNodeRoot;
    sysfsRoot = scratch_.path() + "/sys";
    deviceNodeRoot = scratch_.path() + "/dev";
  }

  void TearDown() override {
    sysfsRoot = savedSysfs_;
    deviceNodeRoot = savedNodes_;
  }

  // The HID class as the library walks it: elements, their interfaces, and
  // each interface's path by the two-call detail query.
  struct Listed {
    std::wstring path;
    DEVINST node;
  };
  std::vector<Listed> ListHidClass() {
    std::vector<Listed> listed;
    GUID hid;
    HidD_GetHidGuid(&hid);
    HDEVINFO set =
        SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA element;
    element.cbSize = sizeof element;
    for (DWORD k = 0; SetupDiEnumDeviceInfo(set, k, &element); ++k) {
      SP_DEVICE_INTERFACE_DATA interfaceData;
      interfaceData.cbSize = sizeof interfaceData;
      for (DWORD m = 0; SetupDiEnumDeviceInterfaces(set, &element, &hid, m, &interfaceData); ++m) {
        DWORD required = 0;
        EXPECT_FALSE(
            SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &required, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<std::uint8_t> buffer(required);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
        detail->cbSize = required;  // the whole buffer: wrong, it is the fixed part's size
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, required,
                                                      nullptr, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, required, nullptr,
                                                     nullptr));
        const auto* path = reinterpret_cast<const wchar_t*>(
            buffer.data() + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath));
        listed.push_back(Listed{path, element.DevInst});
      }
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    return listed;
  }

  static std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
  }

  ScratchDirectory scratch_;
  std::string savedSysfs_;
  std::string savedNodes_;
};

TEST_F(DeviceTreeTest, ListsEveryHidrawNodeInTheOrderOfItsNumber) {
  const std::vector<Listed> listed = ListHidClass();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].path, Wide(deviceNodeRoot + "/hidraw2"));
  EXPECT_EQ(listed[1].path, Wide(deviceNodeRoot + "/hidraw10"));
  // The same node stands for the same device from one search to the next.
  EXPECT_EQ(ListHidClass()[1].node, listed[1].node);
}

TEST_F(DeviceTreeTest, ClimbsFromAHidrawNodeToItsUsbDeviceThroughWindowsStyleIds) {
  const std::vector<std::wstring> expected = {
      L"HIDRAW\\hidraw10",
      L"HID\\0003:0B05:1988.0004",
      L"USB\\VID_0B05&PID_1988&MI_00\\1-2:1.0",
      L"USB\\VID_0B05&PID_1988\\1-2",
      L"USB\\VID_1D6B&PID_0002\\usb1",
      L"PCI\\0000:00:14.0",
      L"DEVICE\\pci0000:00",
  };
  DEVINST node = ListHidClass().at(1).node;
  for (const std::wstring& id : expected) {
    WCHAR buffer[MAX_DEVICE_ID_LEN + 1] = {};
    ASSERT_EQ(CM_Get_Device_IDW(node, buffer, MAX_DEVICE_ID_LEN, 0), CR_SUCCESS);
    EXPECT_EQ(std::wstring(buffer), id);
    DEVINST parent = 0;
    if (id == expected.back()) {
      EXPECT_EQ(CM_Get_Parent(&parent, node, 0), CR_NO_SUCH_DEVNODE);  // the top of the tree
    } else {
      ASSERT_EQ(CM_Get_Parent(&parent, node, 0), CR_SUCCESS);
    }
    node = parent;
  }
}

TEST_F(DeviceTreeTest, NodesOfADeviceThatWentAnswerNoSuchNode) {
  const DEVINST mouse = ListHidClass().at(0).node;
  WCHAR small[8] = {};
  EXPECT_EQ(CM_Get_Device_IDW(mouse, small, 8, 0), CR_BUFFER_SMALL);
  std::filesystem::remove_all(scratch_.path() + "/sys/devices/" + kMouse);
  WCHAR buffer[MAX_DEVICE_ID_LEN + 1] = {};
  EXPECT_EQ(CM_Get_Device_IDW(mouse, buffer, MAX_DEVICE_ID_LEN, 0), CR_NO_SUCH_DEVNODE);
  DEVINST parent = 0;
  EXPECT_EQ(CM_Get_Parent(&parent, mouse, 0), CR_NO_SUCH_DEVNODE);
  EXPECT_EQ(CM_Get_Device_IDW(0, buffer, MAX_DEVICE_ID_LEN, 0), CR_NO_SUCH_DEVNODE);
}

TEST_F(DeviceTreeTest, WithoutHidrawTheHidClassIsEmptyNotMissing) {
  std::filesystem::remove_all(scratch_.path() + "/sys/class/hidraw");
  EXPECT_TRUE(ListHidClass().empty());
}

}  // namespace
