// Registration of device records, the refresh of the slot table, and the
// release of the records.
#include <cstring>

#include "support/world_test.h"

namespace tevtest {
namespace {

using DeviceRecordsTest = WorldTest;

tevsim::PanelConfig PanelAt(const std::wstring& path) {
  tevsim::PanelConfig config;
  config.hidPath = path;
  return config;
}

TEST_F(DeviceRecordsTest, FirstRegistrationRecordsEveryPanelInSearchOrderOnce) {
  // Panel-b is plugged in before panel-a so that search order and alphabetical order differ.
  // Records sorted by path would fail the checks below.
  sim.addPanel(PanelAt(L"\\\\?\\hid#panel-b"));
  sim.addHidDevice();
  sim.addPanel(PanelAt(L"\\\\?\\hid#panel-a"));
  *in().deviceCount = in().enumerateSupportedDevices();

  // Asking for slot 0 registers all matching panels in one go, which is why slot 1 is marked as
  // well and the later request for it finds nothing to do.
  in().ensureRegistered(0);

  const auto& records = *in().deviceRecords;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->devicePath, L"\\\\?\\hid#panel-b");
  EXPECT_EQ(records[1]->devicePath, L"\\\\?\\hid#panel-a");
  for (const DeviceRecord* record : records) EXPECT_EQ(record->hidHandle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(in().deviceSlots[0].registered);
  EXPECT_TRUE(in().deviceSlots[1].registered);
  for (int s = 2; s < kMaxDevices; ++s) EXPECT_FALSE(in().deviceSlots[s].registered) << s;

  // Slot 1 is registered already: nothing is searched or added.
  const std::size_t calls = sim.trace().size();
  in().ensureRegistered(1);
  EXPECT_EQ(records.size(), 2u);
  // An unchanged trace proves more than an unchanged list: the registered flag is checked before
  // any platform call is made.
  EXPECT_EQ(sim.trace().size(), calls);
  EXPECT_TRUE(sim.openHandles().empty());
}

TEST_F(DeviceRecordsTest, RegisteringIdsThatNoDeviceCarriesAddsNothing) {
  sim.addPanel();
  // The product ID is one off from the panel's 0x1988 while the vendor ID is right, so a match on
  // the vendor alone would add a record.
  in().registerDevices(0x0B05, 0x1989);
  EXPECT_TRUE(in().deviceRecords->empty());
}

TEST_F(DeviceRecordsTest, SlotsOfAnEarlierLargerCountAreMarkedWithTheirIds) {
  sim.addPanel();
  const int second = sim.addPanel();
  *in().deviceCount = in().enumerateSupportedDevices();
  sim.unplug(second);
  *in().deviceCount = in().enumerateSupportedDevices();  // no refresh: slot 1 keeps its IDs

  in().ensureRegistered(0);

  // The slots are marked by the IDs they hold, not by the number of records made. Here one record
  // exists but slots 0 and 1 are both marked, so a set flag does not prove that a record with that
  // index exists. Slot 2 has held no IDs and stays clear.
  EXPECT_EQ(in().deviceRecords->size(), 1u);
  EXPECT_TRUE(in().deviceSlots[1].registered);
  EXPECT_FALSE(in().deviceSlots[2].registered);
}

TEST_F(DeviceRecordsTest, RefreshClearsTheIdsAboveTheNewCountAndKeepsTheRest) {
  sim.addPanel();
  const int second = sim.addPanel();
  *in().deviceCount = in().enumerateSupportedDevices();
  in().ensureRegistered(0);
  // A copy from before the refresh, compared byte for byte afterwards: the refresh clears only the
  // IDs of a slot above the count and leaves its capability row as it was.
  const CapabilityRecord capability1 = in().capabilities[1];

  sim.unplug(second);
  in().refreshSlots();

  EXPECT_EQ(*in().deviceCount, 1);
  EXPECT_EQ(in().deviceSlots[0].vid, 0x0B05);
  EXPECT_EQ(in().deviceSlots[1].vid, 0);
  EXPECT_EQ(in().deviceSlots[1].pid, 0);
  // The flag outlives the IDs. Code that wants to know whether a panel is present must look at the
  // count or the IDs, not at this flag.
  EXPECT_TRUE(in().deviceSlots[1].registered);
  EXPECT_EQ(std::memcmp(&in().capabilities[1], &capability1, sizeof capability1), 0);

  // With the last panel gone the count is 0, so the clearing must start at slot 0 and cover the
  // whole table.
  sim.unplug(0);
  in().refreshSlots();
  EXPECT_EQ(*in().deviceCount, 0);
  for (int s = 0; s < kMaxDevices; ++s) {
    EXPECT_EQ(in().deviceSlots[s].vid, 0) << s;
    EXPECT_EQ(in().deviceSlots[s].pid, 0) << s;
  }
  EXPECT_TRUE(in().deviceSlots[0].registered);
  EXPECT_TRUE(in().deviceSlots[1].registered);
}

TEST_F(DeviceRecordsTest, ReleaseEmptiesTheList) {
  for (int i = 0; i < 3; ++i) sim.addPanel();
  *in().deviceCount = in().enumerateSupportedDevices();
  in().ensureRegistered(0);
  ASSERT_EQ(in().deviceRecords->size(), 3u);

  in().releaseDeviceRecords();
  EXPECT_TRUE(in().deviceRecords->empty());
  // A plain clear() would empty the list but keep its storage. A capacity of 0 shows that the
  // storage is given back too.
  EXPECT_EQ(in().deviceRecords->capacity(), 0u);
  in().releaseDeviceRecords();  // an empty list: nothing to release
  EXPECT_TRUE(in().deviceRecords->empty());
}

TEST_F(DeviceRecordsTest, UnloadAfterRegistrationLeavesNothingBehind) {
  // The records are heap objects of the loaded library; the leak checker of
  // the sanitizer build reports any that unloading does not release.
  for (int i = 0; i < 3; ++i) sim.addPanel();
  *in().deviceCount = in().enumerateSupportedDevices();
  in().ensureRegistered(0);
  // The records are deliberately not released by the test first, so unloading has to do it.
  EXPECT_TRUE(library->unload());
  EXPECT_TRUE(sim.openHandles().empty());
}

}  // namespace
}  // namespace tevtest
