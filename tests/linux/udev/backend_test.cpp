// The Linux backend over device worlds that umockdev makes: the two classes
// as the library lists them, the device tree that pairs a panel's HID
// interface with its WinUSB interface, and the hidraw and usbfs calls
// answered by the device sides the test states.
#include <linux/usbdevice_fs.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "discovery/usb_device.h"
#include "platform/linux/guids.h"
#include "platform/platform.h"
#include "udev/test_bed.h"
#include "udev/usb_world.h"

namespace {

using namespace tevudevtest;

// One interface of a class; the node is where a climb through the device tree starts.
struct Listed {
  std::string path;
  DEVINST node;
};

// A class as the library walks it: elements, their one interface each, and
// its path by the two-call detail query.
std::vector<Listed> ListClass(const GUID& interfaceClass) {
  std::vector<Listed> listed;
  // Both flags are needed for the walk below: the set holds interfaces, and of those the ones
  // present now.
  HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA element;
  // SetupAPI structures carry their own size, which must be set before the first call that fills
  // them.
  element.cbSize = sizeof element;
  for (DWORD k = 0; SetupDiEnumDeviceInfo(set, k, &element); ++k) {
    SP_DEVICE_INTERFACE_DATA data;
    data.cbSize = sizeof data;
    // Each element is one interface: the library counts an element's
    // interfaces until the next one is not there.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, &element, &interfaceClass, 1, &data));
    // Index 1 is asked for before index 0, and the error is read at once, before a later call can
    // replace it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiEnumDeviceInterfaces(set, &element, &interfaceClass, 0, &data));
    DWORD required = 0;
    // The first query has no buffer, so it must fail, and it leaves the number of bytes needed in
    // required.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
    std::vector<std::uint8_t> buffer(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
    // This is the size of the fixed structure, not of the buffer, which also holds the path behind
    // it.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr));
    // The path starts at the offset of DevicePath and runs to its NUL.
    const std::wstring path(reinterpret_cast<const wchar_t*>(
        buffer.data() + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)));
    // Characters are narrowed one by one, which is enough for the ASCII paths of /dev and /sys.
    listed.push_back(Listed{std::string(path.begin(), path.end()), element.DevInst});
  }
  // The error comes from the enumeration call that ended the loop. It must say that the list ran
  // out, also for an empty class, where the first call already fails.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  SetupDiDestroyDeviceInfoList(set);
  return listed;
}

// A node that no longer exists gives an empty string, which the unplug test uses to show that an
// old node is dead.
std::string DeviceId(DEVINST node) {
  // The extra zeroed element leaves the text terminated even at full length.
  WCHAR id[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return "";
  const std::wstring wide(id);
  return std::string(wide.begin(), wide.end());
}

GUID HidClass() {
  GUID hid;
  HidD_GetHidGuid(&hid);
  return hid;
}

// What one panel should come out as; both paths are in the form the class listing gives them.
struct Pairing {
  std::string hidNode;
  std::string winUsbPath;  // empty: the panel has none
};

// Each panel's hidraw node with the WinUSB interface below the same USB
// device, paired by the library's own climb to the USB device.
std::vector<Pairing> PairPanels() {
  std::vector<Pairing> pairs;
  const std::vector<Listed> winUsb = ListClass(kPanelInterfaceClass);
  for (const Listed& hid : ListClass(HidClass())) {
    const std::wstring device = UsbDeviceIdOf(hid.node);
    // The backslash after the product ID matters: it matches the device's own ID, as in
    // USB\VID_0B05&PID_1988\1-2, and not an interface's, where &MI_00 follows at that place.
    if (device.rfind(L"USB\\VID_0B05&PID_1988\\", 0) != 0) continue;
    Pairing pair{hid.path, ""};
    for (const Listed& usb : winUsb) {
      // The device ID ends in the bus and port path, so two equal panels on different ports still
      // compare as different. Without a match the path stays empty.
      if (UsbDeviceIdOf(usb.node) == device) pair.winUsbPath = usb.path;
    }
    pairs.push_back(pair);
  }
  return pairs;
}

std::vector<std::string> Paths(const std::vector<Listed>& listed) {
  std::vector<std::string> paths;
  for (const Listed& entry : listed) paths.push_back(entry.path);
  return paths;
}

// A world and the pairs it must give, in the order of the hidraw node numbers.
struct WorldCase {
  const char* name;
  UsbWorld world;
  std::vector<Pairing> expected;
};

// Several cases are built so that pairing by position in the two lists would fail. Behind the hub,
// hidraw3 belongs to port 1-1.4, but the WinUSB interface of port 1-1.2 is listed first. On the
// two buses, hidraw0 is on bus 2 while bus 1 leads the WinUSB list.
TEST(UdevBackend, PairsEachPanelWithTheWinUsbInterfaceOfItsOwnDevice) {
  // A panel is given by its port path, its device number, its hidraw number and whether it has the
  // WinUSB interface.
  const WorldCase cases[] = {
      {"one panel",
       UsbWorld().Panel({"1-2", 2, 0, true}),
       {{"/dev/hidraw0", "/sys/bus/usb/devices/1-2:1.1"}}},
      {"two panels behind a hub",
       UsbWorld().Hub("1-1", 2).Panel({"1-1.4", 4, 3, true}).Panel({"1-1.2", 3, 7, true}),
       {{"/dev/hidraw3", "/sys/bus/usb/devices/1-1.4:1.1"},
        {"/dev/hidraw7", "/sys/bus/usb/devices/1-1.2:1.1"}}},
      {"two panels at the same port of two buses",
       UsbWorld().Bus(2).Panel({"2-2", 2, 0, true}).Panel({"1-2", 2, 1, true}),
       {{"/dev/hidraw0", "/sys/bus/usb/devices/2-2:1.1"},
        {"/dev/hidraw1", "/sys/bus/usb/devices/1-2:1.1"}}},
      {"a panel whose WinUSB interface is missing",
       UsbWorld().Panel({"1-3", 2, 1, false}),
       {{"/dev/hidraw1", ""}}},
      {"a panel at the end of the longest chain of hubs",
       UsbWorld()
           .Hub("1-1", 2)
           .Hub("1-1.1", 3)
           .Hub("1-1.1.1", 4)
           .Hub("1-1.1.1.1", 5)
           .Hub("1-1.1.1.1.1", 6)
           .Hub("1-1.1.1.1.1.1", 7)
           .Panel({"1-1.1.1.1.1.1.3", 8, 4, true}),
       {{"/dev/hidraw4", "/sys/bus/usb/devices/1-1.1.1.1.1.1.3:1.1"}}},
      {"a panel among other devices",
       UsbWorld()
           .HidDevice("1-1", 2, 0, 0x046D, 0xC077)
           .VendorDevice("1-4", 3, 0x0B05, 0x1989)  // the panels' vendor, another product
           .VendorDevice("1-6", 5, 0x0B06, 0x1988)  // the panels' product ID, another vendor
           .VirtualHid(2)
           .Panel({"1-5", 4, 5, true}),
       {{"/dev/hidraw5", "/sys/bus/usb/devices/1-5:1.1"}}},
  };
  for (const WorldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bed for each case keeps the devices of one world out of the next.
    TestBed bed;
    bed.Add(c.world.records());
    const std::vector<Pairing> pairs = PairPanels();
    // Ends the test on a mismatch, since the loop below indexes both lists.
    ASSERT_EQ(pairs.size(), c.expected.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].hidNode, c.expected[i].hidNode);
      EXPECT_EQ(pairs[i].winUsbPath, c.expected[i].winUsbPath);
    }
  }
}

TEST(UdevBackend, ListsEachClassInAnOrderThatDependsOnlyOnWhatIsAttached) {
  TestBed bed;
  // udev lists by place in the tree: hidraw10 below 1-1 comes before
  // hidraw2 below 1-3.4, and the virtual node last; libusb lists devices in
  // an order of its own.
  bed.Add(UsbWorld()
              .HidDevice("1-1", 2, 10, 0x046D, 0xC077)
              .Hub("1-3", 3)
              .Panel({"1-3.2", 4, 7, true})
              .Bus(2)
              .Panel({"2-1", 2, 3, true})
              .Panel({"1-3.4", 5, 2, true})
              .VendorDevice("1-4", 6, 0x0B05, 0x1989)  // the panels' vendor, another product
              .VendorDevice("1-5", 7, 0x0B06, 0x1988)  // the panels' product ID, another vendor
              .VirtualHid(5)
              .records());
  // The HID class by node number.
  EXPECT_EQ(Paths(ListClass(HidClass())),
            (std::vector<std::string>{"/dev/hidraw2", "/dev/hidraw3", "/dev/hidraw5",
                                      "/dev/hidraw7", "/dev/hidraw10"}));
  // A set has the interfaces of its own class only.
  const GUID hid = HidClass();
  HDEVINFO set =
      SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA data;
  data.cbSize = sizeof data;
  // With no element given, the index runs over the whole set. Asking this HID set for the panel's
  // class finds nothing at index 0, and the error is the ordinary end of a list.
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &kPanelInterfaceClass, 0, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &hid, 0, &data));
  SetupDiDestroyDeviceInfoList(set);
  // The WinUSB class by bus and ports; only the panels' devices make it up.
  EXPECT_EQ(
      Paths(ListClass(kPanelInterfaceClass)),
      (std::vector<std::string>{"/sys/bus/usb/devices/1-3.2:1.1", "/sys/bus/usb/devices/1-3.4:1.1",
                                "/sys/bus/usb/devices/2-1:1.1"}));
}

// Starts at the hidraw node and asks for the parent again and again, checking the ID at each
// level: HID device, USB interface, USB device, root hub and host controller.
TEST(UdevBackend, ClimbsFromAHidrawNodeToTheTopThroughWindowsStyleIds) {
  TestBed bed;
  bed.Add(UsbWorld().Panel({"1-2", 2, 0, true}).records());
  const std::vector<std::string> expected = {
      "HIDRAW\\hidraw0",
      "HID\\0003:0B05:1988.0000",
      "USB\\VID_0B05&PID_1988&MI_00\\1-2:1.0",
      "USB\\VID_0B05&PID_1988\\1-2",
      "USB\\VID_1D6B&PID_0002\\usb1",
      "PCI\\0000:00:14.0",
  };
  // at() throws when the list is empty, so a missing panel fails the test here and no invalid
  // element is read.
  DEVINST node = ListClass(HidClass()).at(0).node;
  for (const std::string& id : expected) {
    EXPECT_EQ(DeviceId(node), id);
    DEVINST parent = 0;
    const CONFIGRET climbed = CM_Get_Parent(&parent, node, 0);
    // The last ID is the top of the tree, so that climb must fail while those before it succeed.
    EXPECT_EQ(climbed, id == expected.back() ? CR_NO_SUCH_DEVNODE : CR_SUCCESS) << id;
    node = parent;
  }
  // The detail record must be the size of this layout's, as on Windows,
  // where a caller built for another layout is refused.
  {
    const GUID hid = HidClass();
    HDEVINFO set =
        SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data;
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &hid, 0, &data));
    // 256 bytes are more than this path needs, so the refusal below can come only from the stated
    // structure size.
    std::vector<std::uint8_t> buffer(256);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) + 2;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, 256, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    SetupDiDestroyDeviceInfoList(set);
  }
  // "HIDRAW\hidraw0" is 14 characters: the buffer must take its NUL too.
  const DEVINST hidraw = ListClass(HidClass()).at(0).node;
  // Room for the 14 characters and the NUL. Stating 14 must be refused, and stating 15 must
  // succeed with the same buffer.
  WCHAR id[15] = {};
  EXPECT_EQ(CM_Get_Device_IDW(hidraw, id, 14, 0), CR_BUFFER_SMALL);
  ASSERT_EQ(CM_Get_Device_IDW(hidraw, id, 15, 0), CR_SUCCESS);
  EXPECT_EQ(std::wstring(id), L"HIDRAW\\hidraw0");
  // Node 0 stands for no device.
  EXPECT_EQ(CM_Get_Device_IDW(0, id, 15, 0), CR_NO_SUCH_DEVNODE);
}

// Keeps a node from before the unplug and uses it at each stage. It must fail while the panel is
// away, and it must still fail after the replug and not come to mean the new device.
TEST(UdevBackend, APanelUnpluggedAndPluggedInAgainIsFoundWhereItIsNow) {
  TestBed bed;
  bed.Add(UsbWorld().Panel({"1-2", 2, 0, true}).records());
  const DEVINST before = ListClass(HidClass()).at(0).node;
  // Removing the USB device has to take the interfaces below it along, so both classes are checked
  // for being empty.
  bed.Remove(UsbDevicePath("1-2"));
  EXPECT_TRUE(ListClass(HidClass()).empty());
  EXPECT_TRUE(ListClass(kPanelInterfaceClass).empty());
  EXPECT_EQ(DeviceId(before), "");
  DEVINST parent = 0;
  EXPECT_EQ(CM_Get_Parent(&parent, before, 0), CR_NO_SUCH_DEVNODE);
  // Back in the next port, with the next device number and hidraw node.
  bed.Add(UsbWorld(false).Panel({"1-3", 3, 1, true}).records());
  const std::vector<Pairing> pairs = PairPanels();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].hidNode, "/dev/hidraw1");
  EXPECT_EQ(pairs[0].winUsbPath, "/sys/bus/usb/devices/1-3:1.1");
  // A node value is not handed on to the device that took the old one's place.
  EXPECT_EQ(DeviceId(before), "");
}

// The panel's HID channel over a hidraw node whose device side the test plays.
class HidrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The side is registered under the node that the panel below gets: its hidraw number is 0.
    bed_.Answer("/dev/hidraw0", &side_);
    bed_.Add(UsbWorld().Panel({"1-2", 2, 0, true}).records());
    file_ = CreateFileW(L"/dev/hidraw0", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
    // The event is manual-reset and starts unsignalled, so looking at it with a wait does not
    // clear it.
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    overlapped_.hEvent = event_;
  }
  void TearDown() override {
    CloseHandle(file_);
    CloseHandle(event_);
  }

  // Replaces the scripted behaviour between cases but carries over the reports written so far, so
  // a test can still look at them after its last case. The bed's lock is held because the side is
  // shared with the bed once it has been registered.
  void DeviceSide(const HidrawSide& side) {
    std::lock_guard<std::mutex> hold(bed_.lock());
    std::vector<Bytes> written = std::move(side_.written);
    side_ = side;
    side_.written = std::move(written);
  }

  TestBed bed_;
  HidrawSide side_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
  OVERLAPPED overlapped_ = {};
  // The elements not named here are zero, which fills the report up to its 65 bytes.
  std::uint8_t report_[65] = {0xEC, 0x7F};
};

TEST_F(HidrawTest, TheAttributesAreTheNodesIds) {
  HIDD_ATTRIBUTES attributes = {};
  attributes.Size = sizeof attributes;
  ASSERT_TRUE(HidD_GetAttributes(file_, &attributes));
  EXPECT_EQ(attributes.VendorID, 0x0B05);
  EXPECT_EQ(attributes.ProductID, 0x1988);
}

// Runs one write against each scripted answer and checks the places where a result shows: the
// return value, the last error, the byte count, the event and the later query of the request.
TEST_F(HidrawTest, AWriteCountsOnlyWhenTheWholeReportWentOut) {
  struct Case {
    const char* name;
    int writeResult;  // what the node says it took
    int writeErrno;
    DWORD error;  // ERROR_SUCCESS: the write succeeds
  };
  // A writeResult of -1 with no errno lets the node take the whole report. With 64 of the 65 bytes
  // taken the write is a failure and its count is 0, not 64. ENODEV has an error of its own, while
  // EPIPE falls under the general failure.
  const Case cases[] = {
      {"whole", -1, 0, ERROR_SUCCESS},
      {"short", 64, 0, ERROR_GEN_FAILURE},
      {"gone", -1, ENODEV, ERROR_DEVICE_NOT_CONNECTED},
      {"refused", -1, EPIPE, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HidrawSide side;
    side.writeResult = c.writeResult;
    side.writeErrno = c.writeErrno;
    DeviceSide(side);
    const bool succeeds = c.error == ERROR_SUCCESS;
    // The odd starting value shows that the call sets the count on failure too.
    DWORD written = 1234;
    // Clears the error of the case before, so that a successful write is seen to leave none.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WriteFile(file_, report_, 65, &written, &overlapped_) != FALSE, succeeds);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(written, succeeds ? 65u : 0u);
    // A failed start leaves the event as it is, so only a success signals it.
    EXPECT_EQ(WaitForSingleObject(event_, 0), succeeds ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    // The request's result is its own, whatever the one before it moved.
    DWORD transferred = 1234;
    EXPECT_EQ(GetOverlappedResult(file_, &overlapped_, &transferred, FALSE) != FALSE, succeeds);
    EXPECT_EQ(transferred, succeeds ? 65u : 0u);
  }
  std::lock_guard<std::mutex> hold(bed_.lock());
  // back() needs at least one element, so an empty list must end the test here.
  ASSERT_FALSE(side_.written.empty());
  // Every case writes the same report, so the last one recorded must match it byte for byte.
  EXPECT_EQ(side_.written.back(), Bytes(report_, report_ + 65));
}

// Both EIO and ENODEV must come out as a lost device, and EPROTO as a failure of a device that is
// still there.
TEST_F(HidrawTest, AReadErrorSaysWhetherTheDeviceIsGone) {
  struct Case {
    int error;
    DWORD expected;
  };
  const Case cases[] = {
      {EIO, ERROR_DEVICE_NOT_CONNECTED},  // hidraw's answer once its device has gone
      {ENODEV, ERROR_DEVICE_NOT_CONNECTED},
      {EPROTO, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    HidrawSide side;
    side.readErrno = c.error;
    DeviceSide(side);
    std::uint8_t buffer[65] = {};
    EXPECT_FALSE(ReadFile(file_, buffer, 65, nullptr, &overlapped_));
    EXPECT_EQ(GetLastError(), c.expected);
    // The request keeps its own copy of the error, as the Windows error code, so it can be asked
    // for later.
    EXPECT_EQ(overlapped_.Internal, static_cast<ULONG_PTR>(c.expected));
  }
}

// The frame channel over the panel's usbfs node.
class WinUsbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bus 1 and device number 2, which are those of the panel added below.
    bed_.Answer("/dev/bus/usb/001/002", &side_);
    bed_.Add(UsbWorld().Panel({"1-2", 2, 0, true}).records());
    const std::vector<Listed> listed = ListClass(kPanelInterfaceClass);
    ASSERT_EQ(listed.size(), 1u);
    const std::wstring path(listed[0].path.begin(), listed[0].path.end());
    file_ =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(WinUsb_Initialize(file_, &interface_));
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    overlapped_.hEvent = event_;
  }
  // SetUp can stop at any of its assertions, so the handles are checked first. The interface goes
  // before the file it was made from.
  void TearDown() override {
    if (interface_ != nullptr) WinUsb_Free(interface_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    CloseHandle(event_);
  }

  // Byte i is i * 7 cut to eight bits, so byte 37 is 259 - 256 = 3.
  static Bytes Frame() {
    Bytes frame(1000);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    return frame;
  }
  // WinUSB takes the frame through a non-const pointer and only reads it.
  static PUCHAR Data(const Bytes& frame) { return const_cast<PUCHAR>(frame.data()); }

  TestBed bed_;
  UsbSide side_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  WINUSB_INTERFACE_HANDLE interface_ = nullptr;
  HANDLE event_ = nullptr;
  OVERLAPPED overlapped_ = {};
};

TEST_F(WinUsbTest, ThePipesAreTheInterfacesEndpointsInTheDevicesOrder) {
  struct Pipe {
    USBD_PIPE_TYPE type;
    UCHAR id;
    USHORT packetSize;
    UCHAR interval;
  };
  // The top bit of an endpoint address marks the direction towards the host: 0x01 is the bulk pipe
  // for frames and 0x81 the interrupt pipe that comes back.
  const Pipe expected[] = {{UsbdPipeTypeBulk, 0x01, 512, 0}, {UsbdPipeTypeInterrupt, 0x81, 64, 1}};
  for (UCHAR index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    WINUSB_PIPE_INFORMATION pipe = {};
    ASSERT_TRUE(WinUsb_QueryPipe(interface_, 0, index, &pipe));
    EXPECT_EQ(pipe.PipeType, expected[index].type);
    EXPECT_EQ(pipe.PipeId, expected[index].id);
    EXPECT_EQ(pipe.MaximumPacketSize, expected[index].packetSize);
    EXPECT_EQ(pipe.Interval, expected[index].interval);
  }
  WINUSB_PIPE_INFORMATION pipe = {};
  // There are two pipes, so index 2 is one past the end and gives the error of a finished list.
  EXPECT_FALSE(WinUsb_QueryPipe(interface_, 0, 2, &pipe));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
}

// Follows one file through two WinUSB handles and reads the claims and releases the device side
// recorded in between.
TEST_F(WinUsbTest, TheInterfaceIsClaimedWhileAHandleHoldsItAndClaimedAgainWithTheNext) {
  {
    std::lock_guard<std::mutex> hold(bed_.lock());
    // One claim covers both calls in SetUp. Opening the file claims interface 1, and the first
    // WinUsb_Initialize uses that claim without making another.
    EXPECT_EQ(side_.claimed, std::vector<unsigned>{1});
    EXPECT_TRUE(side_.released.empty());
  }
  ASSERT_TRUE(WinUsb_Free(interface_));
  // Cleared so that TearDown does not free the handle again if the test stops before the next one
  // is made.
  interface_ = nullptr;
  {
    std::lock_guard<std::mutex> hold(bed_.lock());
    EXPECT_EQ(side_.released, std::vector<unsigned>{1});
  }
  // The file is still open after the free, but its claim was released with the handle, so the
  // interface must be claimed a second time.
  ASSERT_TRUE(WinUsb_Initialize(file_, &interface_));
  std::lock_guard<std::mutex> hold(bed_.lock());
  EXPECT_EQ(side_.claimed, (std::vector<unsigned>{1, 1}));
}

TEST_F(WinUsbTest, AResultAskedForWithoutWaitingStillTakesATransferThatHasEnded) {
  const Bytes frame = Frame();
  // FALSE with ERROR_IO_PENDING is the normal start of an overlapped transfer, not a failure.
  ASSERT_FALSE(WinUsb_WritePipe(interface_, 0x01, Data(frame), 1000, nullptr, &overlapped_));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  // The device side has taken the frame before the call returned.
  DWORD transferred = 0;
  // Nothing has waited on the event, so this query has to collect the finished transfer itself and
  // must not report it as still under way.
  EXPECT_TRUE(WinUsb_GetOverlappedResult(interface_, &overlapped_, &transferred, FALSE));
  EXPECT_EQ(transferred, 1000u);
}

// CloseHandle must refuse the WinUSB handle and leave it as it was; the pipe query at the end
// shows that it still works.
TEST_F(WinUsbTest, TheInterfaceHandleIsNoFileToClose) {
  EXPECT_FALSE(CloseHandle(interface_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  WINUSB_PIPE_INFORMATION pipe = {};
  EXPECT_TRUE(WinUsb_QueryPipe(interface_, 0, 0, &pipe));
}

// A cancelled transfer has ended, and says so in its OVERLAPPED, before the
// call that waits for it returns: its buffer, its OVERLAPPED and its event
// may go then. The device side ends it a while after the cancellation, as
// a host controller may.
TEST_F(WinUsbTest, ACancelledTransferIsWaitedForToItsEnd) {
  struct Case {
    const char* name;
    bool abortPipe;  // else CancelIoEx, then the result waited for
  };
  const Case cases[] = {{"the pipe aborted", true}, {"the request cancelled", false}};
  const Bytes frame = Frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(bed_.lock());
      side_.holds = true;
      side_.discardEndsAfterMs = 200;
    }
    ASSERT_FALSE(WinUsb_WritePipe(interface_, 0x01, Data(frame), 1000, nullptr, &overlapped_));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(WaitForSingleObject(event_, 30), WAIT_TIMEOUT);
    DWORD transferred = 1234;
    if (c.abortPipe) {
      ASSERT_TRUE(WinUsb_AbortPipe(interface_, 0x01)) << GetLastError();
      EXPECT_EQ(overlapped_.Internal, static_cast<ULONG_PTR>(ERROR_OPERATION_ABORTED));
      EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
      EXPECT_FALSE(WinUsb_GetOverlappedResult(interface_, &overlapped_, &transferred, FALSE));
    } else {
      ASSERT_TRUE(CancelIoEx(file_, &overlapped_));
      EXPECT_FALSE(GetOverlappedResult(file_, &overlapped_, &transferred, TRUE));
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(overlapped_.Internal, static_cast<ULONG_PTR>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(transferred, 0u);
  }
}

// A transfer that outlives every wait after its cancellation is given up:
// the caller, told it has not ended, may release its OVERLAPPED, which the
// transfer's end later leaves alone.
TEST_F(WinUsbTest, ATransferThatDoesNotEndOnceCancelledIsGivenUp) {
  {
    std::lock_guard<std::mutex> hold(bed_.lock());
    side_.holds = true;
    side_.discardEndsAfterMs = -1;
  }
  const Bytes frame = Frame();
  ASSERT_FALSE(WinUsb_WritePipe(interface_, 0x01, Data(frame), 1000, nullptr, &overlapped_));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  ASSERT_TRUE(CancelIoEx(file_, &overlapped_));
  DWORD transferred = 1234;
  EXPECT_FALSE(GetOverlappedResult(file_, &overlapped_, &transferred, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  // The caller's OVERLAPPED is the caller's again.
  const ULONG_PTR kMark = 0x5EED;
  overlapped_.Internal = kMark;
  {
    std::lock_guard<std::mutex> hold(bed_.lock());
    side_.discardEndsAfterMs = 0;
  }
  // Freeing the handle waits for the transfer, which ends now.
  ASSERT_TRUE(WinUsb_Free(interface_));
  interface_ = nullptr;
  EXPECT_EQ(overlapped_.Internal, kMark);
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_TIMEOUT);
}

// A transfer that outlives its abort, and then its handle, keeps the
// storage it runs in until it ends: the next write goes out beside it, and
// the handle's storage goes when the last transfer has ended (a use after
// it was freed, or a leak, shows under the address sanitizer).
TEST_F(WinUsbTest, ATransferGivenUpOnKeepsItsStorageUntilItEnds) {
  {
    std::lock_guard<std::mutex> hold(bed_.lock());
    side_.holds = true;
    side_.discardEndsAfterMs = -1;
  }
  const Bytes frame = Frame();
  ASSERT_FALSE(WinUsb_WritePipe(interface_, 0x01, Data(frame), 1000, nullptr, &overlapped_));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_FALSE(WinUsb_AbortPipe(interface_, 0x01));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
  {
    std::lock_guard<std::mutex> hold(bed_.lock());
    side_.holds = false;
  }
  HANDLE nextEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED next = {};
  next.hEvent = nextEvent;
  ASSERT_FALSE(WinUsb_WritePipe(interface_, 0x01, Data(frame), 1000, nullptr, &next));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  ASSERT_EQ(WaitForSingleObject(nextEvent, 2000), WAIT_OBJECT_0);
  DWORD transferred = 0;
  EXPECT_TRUE(WinUsb_GetOverlappedResult(interface_, &next, &transferred, FALSE));
  EXPECT_EQ(transferred, 1000u);
  EXPECT_EQ(overlapped_.Internal, static_cast<ULONG_PTR>(ERROR_IO_PENDING));
  // Freeing the handle gives the first transfer up; it ends while the file
  // closes, which waits for it.
  ASSERT_TRUE(WinUsb_Free(interface_));
  interface_ = nullptr;
  {
    std::lock_guard<std::mutex> hold(bed_.lock());
    side_.discardEndsAfterMs = 0;
  }
  ASSERT_TRUE(CloseHandle(file_));
  file_ = INVALID_HANDLE_VALUE;
  EXPECT_EQ(overlapped_.Internal, static_cast<ULONG_PTR>(ERROR_IO_PENDING));
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_TIMEOUT);
  CloseHandle(nextEvent);
  std::lock_guard<std::mutex> hold(bed_.lock());
  ASSERT_EQ(side_.submitted.size(), 2u);
  EXPECT_EQ(side_.submitted[0].bytes, frame);
  EXPECT_EQ(side_.submitted[1].bytes, frame);
}

// Two writes are refused before one is accepted, and the device side's list is read at the end.
// Its single entry shows both that the refused writes submitted nothing and that the accepted
// frame was not split.
TEST_F(WinUsbTest, AFrameGoesToTheOutPipeOnlyInOneTransferWithNoZeroLengthPacket) {
  const Bytes frame = Frame();
  // The interface's IN pipe, and a pipe it does not have, take nothing.
  for (UCHAR pipe : {UCHAR{0x81}, UCHAR{0x02}}) {
    SCOPED_TRACE(pipe);
    EXPECT_FALSE(WinUsb_WritePipe(interface_, pipe, Data(frame), 1000, nullptr, &overlapped_));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  ASSERT_FALSE(WinUsb_WritePipe(interface_, 0x01, Data(frame), 1000, nullptr, &overlapped_));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  ASSERT_EQ(WaitForSingleObject(event_, 2000), WAIT_OBJECT_0);
  std::lock_guard<std::mutex> hold(bed_.lock());
  ASSERT_EQ(side_.submitted.size(), 1u);
  EXPECT_EQ(side_.submitted[0].endpoint, 0x01);
  // With this flag the kernel would add an empty packet after a transfer that fills its last
  // packet.
  EXPECT_EQ(side_.submitted[0].flags & USBDEVFS_URB_ZERO_PACKET, 0u);
  EXPECT_EQ(side_.submitted[0].bytes, frame);
}

TEST_F(WinUsbTest, ATransferEndsAsTheDeviceEndedIt) {
  struct Case {
    const char* name;
    int submitErrno;
    int urbStatus;
    int takesLess;
    DWORD startError;  // ERROR_IO_PENDING: it starts
    DWORD endError;
    DWORD transferred;
  };
  const Case cases[] = {
      {"whole", 0, 0, 0, ERROR_IO_PENDING, ERROR_SUCCESS, 1000},
      {"short", 0, 0, 100, ERROR_IO_PENDING, ERROR_SUCCESS, 900},
      {"unplugged while under way", 0, -ENODEV, 0, ERROR_IO_PENDING, ERROR_DEVICE_NOT_CONNECTED, 0},
      {"stalled", 0, -EPIPE, 0, ERROR_IO_PENDING, ERROR_GEN_FAILURE, 0},
      {"unplugged before it started", ENODEV, 0, 0, ERROR_DEVICE_NOT_CONNECTED, 0, 0},
      {"refused as it started", EPROTO, 0, 0, ERROR_GEN_FAILURE, 0, 0},
  };
  const Bytes frame = Frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(bed_.lock());
      side_.submitErrno = c.submitErrno;
      side_.urbStatus = c.urbStatus;
      side_.takesLess = c.takesLess;
    }
    EXPECT_FALSE(WinUsb_WritePipe(interface_, 0x01, Data(frame), 1000, nullptr, &overlapped_));
    ASSERT_EQ(GetLastError(), c.startError);
    DWORD transferred = 1234;
    if (c.startError != ERROR_IO_PENDING) {
      // A request that never started is not pending: its result is the error.
      EXPECT_EQ(overlapped_.Internal, static_cast<ULONG_PTR>(c.startError));
      EXPECT_FALSE(WinUsb_GetOverlappedResult(interface_, &overlapped_, &transferred, FALSE));
      EXPECT_EQ(GetLastError(), c.startError);
      continue;
    }
    ASSERT_EQ(WaitForSingleObject(event_, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(WinUsb_GetOverlappedResult(interface_, &overlapped_, &transferred, FALSE) != FALSE,
              c.endError == ERROR_SUCCESS);
    if (c.endError != ERROR_SUCCESS) {
      EXPECT_EQ(GetLastError(), c.endError);
    }
    EXPECT_EQ(transferred, c.transferred);
  }
}

// A failure on a device that the kernel has taken for unplugged is the
// device's going, however it shows: the configuration reads as none while
// the device is torn down, or the transfer under way ends with an error.
// On a device still there the same failures stay what they are.
TEST(WinUsbLeaving, AFailureWhileTheDeviceLeavesIsTheDevicesGoing) {
  struct Case {
    const char* name;
    const char* configuration;  // what the device's active one reads as when the frame starts
    // The kernel refuses a transfer to a device with no configuration
    // (ESRCH), or to one that has gone (ENODEV).
    int submitErrno;
    int urbStatus;
    bool detached;  // before the frame starts
    bool detachesAtSubmit;
    DWORD startError;  // ERROR_IO_PENDING: it starts
    DWORD endError;
  };
  const Case cases[] = {
      {"no configuration, the device leaving", "", ENODEV, 0, true, false,
       ERROR_DEVICE_NOT_CONNECTED, 0},
      {"no configuration, the device there", "", ESRCH, 0, false, false, ERROR_INVALID_PARAMETER,
       0},
      {"a transfer error as the device leaves", "1", 0, -EPROTO, false, true, ERROR_IO_PENDING,
       ERROR_DEVICE_NOT_CONNECTED},
      {"a transfer error, the device there", "1", 0, -EPROTO, false, false, ERROR_IO_PENDING,
       ERROR_GEN_FAILURE},
  };
  Bytes frame(1000, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBed bed;
    UsbSide side;
    bed.Answer("/dev/bus/usb/001/002", &side);
    bed.Add(UsbWorld().Panel({"1-2", 2, 0, true}).records());
    const HANDLE file = CreateFileW(L"/sys/bus/usb/devices/1-2:1.1", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    WINUSB_INTERFACE_HANDLE usbInterface = nullptr;
    ASSERT_TRUE(WinUsb_Initialize(file, &usbInterface));
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event;
    bed.SetAttribute(UsbDevicePath("1-2"), "bConfigurationValue", c.configuration);
    {
      std::lock_guard<std::mutex> hold(bed.lock());
      side.submitErrno = c.submitErrno;
      side.urbStatus = c.urbStatus;
      side.detached = c.detached;
      side.detachesAtSubmit = c.detachesAtSubmit;
    }
    EXPECT_FALSE(WinUsb_WritePipe(usbInterface, 0x01, frame.data(), 1000, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), c.startError);
    if (c.startError == ERROR_IO_PENDING) {
      EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
      DWORD transferred = 1234;
      EXPECT_FALSE(WinUsb_GetOverlappedResult(usbInterface, &overlapped, &transferred, FALSE));
      EXPECT_EQ(GetLastError(), c.endError);
    }
    WinUsb_Free(usbInterface);
    CloseHandle(file);
    CloseHandle(event);
  }
}

// The overlapped flag belongs here because WinUsb_Initialize refuses a file opened without it.
HANDLE OpenWinUsbFile(const wchar_t* path) {
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
}

// The claim is part of opening the file, so a claim that fails must make CreateFileW fail. Each
// case has its own error, which tells a panel in use from one that is no longer there.
TEST(WinUsbOpen, AnInterfaceThatCannotBeHadAsListedDoesNotOpen) {
  struct Case {
    const char* name;
    int claimErrno;
    const char* configuration;  // the device's active one when it is opened
    DWORD error;
  };
  const Case cases[] = {
      {"another program holds it", EBUSY, "1", ERROR_SHARING_VIOLATION},
      {"unplugged between the listing and the open", ENODEV, "1", ERROR_FILE_NOT_FOUND},
      {"configured otherwise since it was listed", 0, "2", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBed bed;
    UsbSide side;
    // Set before the side is handed to the bed, so no lock is needed yet.
    side.claimErrno = c.claimErrno;
    bed.Answer("/dev/bus/usb/001/002", &side);
    bed.Add(UsbWorld().Panel({"1-2", 2, 0, true}).records());
    // The path ends in :1.1, interface 1 of configuration 1. Once the device is in configuration 2
    // that interface is not there, although the claim itself would have succeeded.
    bed.SetAttribute(UsbDevicePath("1-2"), "bConfigurationValue", c.configuration);
    const HANDLE file = OpenWinUsbFile(L"/sys/bus/usb/devices/1-2:1.1");
    // Does not end the test, so a file that was opened after all is still closed below.
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
}

// Opening without the overlapped flag works; it is the step from the file to a WinUSB handle that
// is refused.
TEST(WinUsbOpen, OnlyAFileOpenedForOverlappedRequestsGivesAnInterface) {
  TestBed bed;
  UsbSide side;
  bed.Answer("/dev/bus/usb/001/002", &side);
  bed.Add(UsbWorld().Panel({"1-2", 2, 0, true}).records());
  const HANDLE file = CreateFileW(L"/sys/bus/usb/devices/1-2:1.1", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  WINUSB_INTERFACE_HANDLE usbInterface = nullptr;
  EXPECT_FALSE(WinUsb_Initialize(file, &usbInterface));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(file);
}

// Both panels have port 2 and device number 2, so only the bus tells them apart.
TEST(WinUsbOpen, EachPathOpensTheDeviceAtItsOwnBusAndPorts) {
  // The same port on two buses, and the same device number on both.
  TestBed bed;
  UsbSide bus1;
  UsbSide bus2;
  bed.Answer("/dev/bus/usb/001/002", &bus1);
  bed.Answer("/dev/bus/usb/002/002", &bus2);
  bed.Add(UsbWorld().Panel({"1-2", 2, 0, true}).Bus(2).Panel({"2-2", 2, 1, true}).records());
  const std::pair<const wchar_t*, UsbSide*> panels[] = {{L"/sys/bus/usb/devices/1-2:1.1", &bus1},
                                                        {L"/sys/bus/usb/devices/2-2:1.1", &bus2}};
  for (const auto& [path, side] : panels) {
    const HANDLE file = OpenWinUsbFile(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    {
      // The lock is held just for the two checks and let go before the file is closed.
      std::lock_guard<std::mutex> hold(bed.lock());
      EXPECT_EQ(side->claimed, std::vector<unsigned>{1});
      // The sum over both sides shows that the other panel was left alone.
      EXPECT_EQ(bus1.claimed.size() + bus2.claimed.size(), 1u);
    }
    CloseHandle(file);
    std::lock_guard<std::mutex> hold(bed.lock());
    // Emptied for the next round, where the sum must be 1 again.
    side->claimed.clear();
  }
}

}  // namespace
