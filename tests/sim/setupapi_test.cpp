// Device-information sets, the two-call detail query, and the device tree.
#include <algorithm>
#include <cstddef>
#include <functional>

#include "sim_test.h"

namespace simtest {
namespace {

using SetupApiTest = SimTest;

// The path begins here and not at sizeof the structure, which also counts the one-character array
// and any padding.
constexpr std::size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);

// Passes no element, so index 0 is the first interface of the whole set. It checks with EXPECT
// because a fatal ASSERT cannot be used in a function that returns a value.
SP_DEVICE_INTERFACE_DATA FirstInterface(HDEVINFO set, const GUID& interfaceClass) {
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  EXPECT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, 0, &data));
  return data;
}

// Follows the two-call pattern: a call without a buffer gives the size, and a second call fills a
// buffer of that size. One byte less must be refused, and nothing may be written beyond it.
TEST_F(SetupApiTest, DetailQueryTellsTheSizeThenFillsExactlyThatMuch) {
  sim.addPanel();
  const std::wstring path = sim.panel(0).config.hidPath;
  GUID hid;
  HidD_GetHidGuid(&hid);
  HDEVINFO set = HidSet();
  SP_DEVICE_INTERFACE_DATA data = FirstInterface(set, hid);

  DWORD required = 0;
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The size covers the fixed part, the path and its NUL. With an offset of 4 and 2-byte
  // characters, a path of 20 characters needs 4 + 21 * 2 = 46 bytes.
  ASSERT_EQ(required, kPathOffset + (path.size() + 1) * sizeof(WCHAR));

  // Elements of max_align_t align the buffer for the structure, and the extra four leave guard
  // space behind it. If an element has 16 bytes, a required size of 100 gives 6 + 4 = 10 elements,
  // or 160 bytes, of which 60 are guard.
  std::vector<std::max_align_t> storage(required / sizeof(std::max_align_t) + 4);
  auto* bytes = reinterpret_cast<unsigned char*>(storage.data());
  // Marks the whole buffer, so that a later write past the required size shows as a changed byte.
  // It must run before cbSize is set, or it would overwrite that field.
  std::fill_n(bytes, storage.size() * sizeof(std::max_align_t), 0xAA);
  auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(bytes);
  // The size field holds the size of the fixed structure, not of the whole buffer. The buffer's
  // size goes in as a separate argument.
  detail->cbSize = sizeof *detail;

  // One byte short is refused as too small, not filled with a cut-off path.
  EXPECT_FALSE(
      SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required - 1, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr));
  EXPECT_EQ(std::wstring(detail->DevicePath), path);
  EXPECT_TRUE(std::all_of(bytes + required, bytes + storage.size() * sizeof(std::max_align_t),
                          [](unsigned char b) { return b == 0xAA; }))
      << "written past the required size";
  EXPECT_TRUE(sim.misuse().empty()) << Misuse();
}

// A device whose detail query fails is still enumerated, so FirstInterface succeeds and the error
// appears only when the path is asked for.
TEST_F(SetupApiTest, DetailQueryOfAFailingDeviceFailsBothCallsAndLeavesTheSize) {
  tevsim::HidDeviceConfig broken;
  broken.detailQueryFails = true;
  sim.addHidDevice(broken);
  GUID hid;
  HidD_GetHidGuid(&hid);
  HDEVINFO set = HidSet();
  SP_DEVICE_INTERFACE_DATA data = FirstInterface(set, hid);

  // A marker value. Finding it unchanged shows that the failed query did not write a size, unlike
  // the too-small case, which does.
  DWORD required = 1234;
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(required, 1234u);
  // PathsOf leaves out an interface whose detail cannot be read and does not stop with an error,
  // so the result is just empty.
  EXPECT_TRUE(PathsOf(set, hid).empty());
}

// The sizes a 32-bit process puts in the size fields: refused in this build
// whenever they differ from its own, as Windows refuses them.
struct SizeCase {
  const char* name;
  // Takes the interface class as well as the set so that one signature fits all cases, though the
  // element case ignores it.
  std::function<BOOL(HDEVINFO, const GUID&)> call;
};

// Runs one test body over each kind of record that carries a size field.
class WrongSize : public SetupApiTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WrongSize, IsRefusedAsAnInvalidUserBufferAndRecordedAsMisuse) {
  sim.addPanel();
  GUID hid;
  HidD_GetHidGuid(&hid);
  HDEVINFO set = HidSet();

  EXPECT_FALSE(GetParam().call(set, hid));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  // Exactly one entry: the calls that prepare a case use correct sizes and must not add any of
  // their own.
  ASSERT_EQ(sim.misuse().size(), 1u);
  EXPECT_NE(sim.misuse()[0].find("cbSize"), std::string::npos) << Misuse();
}

INSTANTIATE_TEST_SUITE_P(
    Records, WrongSize,
    ::testing::Values(SizeCase{"DevInfoData",
                               [](HDEVINFO set, const GUID&) {
                                 SP_DEVINFO_DATA element{};
                                 element.cbSize = 28;
                                 return SetupDiEnumDeviceInfo(set, 0, &element);
                               }},
                      SizeCase{"InterfaceData",
                               [](HDEVINFO set, const GUID& hid) {
                                 SP_DEVICE_INTERFACE_DATA data{};
                                 data.cbSize = 28;
                                 return SetupDiEnumDeviceInterfaces(set, nullptr, &hid, 0, &data);
                               }},
                      SizeCase{"DetailData",
                               [](HDEVINFO set, const GUID& hid) {
                                 // Fetched with the correct size, so that only the detail
                                 // structure's own size field is wrong in this case.
                                 SP_DEVICE_INTERFACE_DATA data = FirstInterface(set, hid);
                                 // Ample room, so that the refusal is due to cbSize and not to a
                                 // buffer that is too small.
                                 std::vector<std::max_align_t> storage(64);
                                 auto* detail =
                                     reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(
                                         storage.data());
                                 detail->cbSize = 6;
                                 return SetupDiGetDeviceInterfaceDetailW(
                                     set, &data, detail,
                                     static_cast<DWORD>(storage.size() * sizeof storage[0]),
                                     nullptr, nullptr);
                               }}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// Two panels with a keyboard between them make the order visible. The HID set follows the order of
// arrival, while the WinUSB set follows an order chosen separately, so the same index can mean
// different panels in the two sets.
TEST_F(SetupApiTest, SetsListInterfacesInTheirOwnOrder) {
  tevsim::HidDeviceConfig keyboard;
  keyboard.paths = {L"\\\\?\\hid#kbd-0", L"\\\\?\\hid#kbd-1"};
  const int first = sim.addPanel();
  sim.addHidDevice(keyboard);
  const int second = sim.addPanel();
  const tevsim::Panel& a = sim.panel(first);
  const tevsim::Panel& b = sim.panel(second);
  EXPECT_NE(a.config.hidPath, b.config.hidPath);
  GUID hid;
  HidD_GetHidGuid(&hid);

  // HID: element by element in the order the devices came; both keyboard
  // interfaces belong to one element.
  HDEVINFO hidSet = HidSet();
  EXPECT_EQ(PathsOf(hidSet, hid), (std::vector<std::wstring>{a.config.hidPath, keyboard.paths[0],
                                                             keyboard.paths[1], b.config.hidPath}));
  SP_DEVINFO_DATA element{};
  element.cbSize = sizeof element;
  // Four interfaces but three elements, because the keyboard has two interfaces in one element.
  // The valid indexes are 0 to 2, and 3 is the first past the end.
  EXPECT_FALSE(SetupDiEnumDeviceInfo(hidSet, 3, &element));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));

  // WinUSB: one element each, in the order set for them.
  sim.setWinUsbOrder({second, first});
  HDEVINFO winusb =
      SetupDiGetClassDevsW(&kWinUsbClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  EXPECT_EQ(PathsOf(winusb, kWinUsbClass),
            (std::vector<std::wstring>{b.config.winusbPath, a.config.winusbPath}));

  // Interface data belongs to the set that gave it out.
  SP_DEVICE_INTERFACE_DATA foreign = FirstInterface(winusb, kWinUsbClass);
  DWORD required = 0;
  // The data is valid in itself but came from the WinUSB set, so asking the HID set about it is
  // both an error and a recorded misuse.
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(hidSet, &foreign, nullptr, 0, &required, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(sim.misuse().size(), 1u) << Misuse();
}

TEST_F(SetupApiTest, UnavailableSetFailsWithItsError) {
  sim.addPanel();
  sim.setHidSetUnavailable(ERROR_NOT_ENOUGH_MEMORY);
  // A set that cannot be made is reported as INVALID_HANDLE_VALUE, so a check against null would
  // miss the failure.
  EXPECT_EQ(HidSet(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // The other class is not affected.
  HDEVINFO winusb =
      SetupDiGetClassDevsW(&kWinUsbClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  EXPECT_EQ(PathsOf(winusb, kWinUsbClass).size(), 1u);
}

// The parent node of element `index` of a set, and its device ID.
struct Parent {
  DEVINST node;
  std::wstring id;
};

// Goes from the element's device instance to its parent node and then reads that node's ID. Panels
// can be paired across two sets by this node, whatever order each set has.
Parent ParentOfElement(HDEVINFO set, DWORD index) {
  SP_DEVINFO_DATA element{};
  element.cbSize = sizeof element;
  EXPECT_TRUE(SetupDiEnumDeviceInfo(set, index, &element));
  Parent parent{0, L""};
  EXPECT_EQ(CM_Get_Parent(&parent.node, element.DevInst, 0), CR_SUCCESS);
  WCHAR id[MAX_DEVICE_ID_LEN];
  EXPECT_EQ(CM_Get_Device_IDW(parent.node, id, MAX_DEVICE_ID_LEN, 0), CR_SUCCESS);
  parent.id = id;
  return parent;
}

// The HID and WinUSB elements of one panel are children of the same USB device, so equal parent
// nodes mean the same panel and different nodes mean different panels.
TEST_F(SetupApiTest, BothInterfacesOfAPanelShareTheirUsbDeviceNode) {
  sim.addPanel();
  sim.addPanel();
  HDEVINFO hid = HidSet();
  HDEVINFO winusb =
      SetupDiGetClassDevsW(&kWinUsbClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);

  const Parent hid0 = ParentOfElement(hid, 0);
  const Parent hid1 = ParentOfElement(hid, 1);
  EXPECT_EQ(ParentOfElement(winusb, 0).node, hid0.node);
  EXPECT_EQ(ParentOfElement(winusb, 1).node, hid1.node);
  EXPECT_NE(hid0.node, hid1.node);
  // A search backwards from position 0 can only match at the start, so this tests the prefix
  // alone.
  EXPECT_EQ(hid0.id.rfind(L"USB\\VID_0B05&PID_1988\\", 0), 0u);
  EXPECT_NE(hid0.id, hid1.id);

  // The buffer needs room for the NUL.
  std::vector<WCHAR> exact(hid0.id.size());
  EXPECT_EQ(CM_Get_Device_IDW(hid0.node, exact.data(), static_cast<ULONG>(exact.size()), 0),
            CR_BUFFER_SMALL);

  // An unplugged device's nodes are gone.
  sim.unplug(0);
  WCHAR id[MAX_DEVICE_ID_LEN];
  // The node number was saved before the unplug. It no longer leads anywhere, and the query
  // reports that instead of returning the old ID.
  EXPECT_EQ(CM_Get_Device_IDW(hid0.node, id, MAX_DEVICE_ID_LEN, 0), CR_NO_SUCH_DEVNODE);
}

}  // namespace
}  // namespace simtest
