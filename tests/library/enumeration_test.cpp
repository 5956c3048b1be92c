// The counting pass and the listing by vendor and product ID.
#include <cstring>
#include <functional>
#include <string>

#include "support/world_test.h"

namespace tevtest {
namespace {

using tevsim::HidDeviceConfig;
using tevsim::PanelConfig;

using EnumerationTest = WorldTest;

PanelConfig PanelAt(const std::wstring& path) {
  PanelConfig config;
  config.hidPath = path;
  return config;
}

// Several paths make one device with several interfaces. The search visits them one by one, and
// both report the same vendor and product ID.
HidDeviceConfig Device(std::uint16_t vid, std::uint16_t pid, std::vector<std::wstring> paths) {
  HidDeviceConfig config;
  config.vendorId = vid;
  config.productId = pid;
  config.paths = std::move(paths);
  return config;
}

// One simulated world with what both searches must find in it. The count and the number of paths
// agree in the cases below, because the counting pass and the listing have to recognise the same
// interfaces.
struct WorldCase {
  const char* name;
  std::function<void(tevsim::World&)> build;
  std::int32_t expectedCount;
  PathList expectedPanelPaths;  // FilterPathsByVidPid(0x0B05, 0x1988), in order
};

class EnumerationCases : public WorldTest, public ::testing::WithParamInterface<WorldCase> {};

// Both searches run over the same world, the pass first. The time is read after both, so 100 ms
// covers the pass with its pause and leaves nothing for the listing.
TEST_P(EnumerationCases, CountsAndListsThePanelsInSearchOrder) {
  GetParam().build(sim);

  EXPECT_EQ(in().enumerateSupportedDevices(), GetParam().expectedCount);
  EXPECT_EQ(in().filterPathsByVidPid(0x0B05, 0x1988), GetParam().expectedPanelPaths);

  // Every interface opened is closed again, the set is destroyed, the record
  // sizes are right for this build, and nothing is written to any device.
  EXPECT_TRUE(sim.openHandles().empty());
  // The streamed front() is evaluated only when the check fails, and then the list has at least
  // one entry, so an empty list is not read.
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
  EXPECT_TRUE(sim.traceOf("WriteFile").empty());
  // The counting pass ends with its pause whatever it found; the listing has none.
  EXPECT_EQ(TimesOf("Sleep").size(), 1u);
  EXPECT_EQ(sim.now(), 100 * kMs);
  EXPECT_TRUE(sim.debugMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, EnumerationCases,
    ::testing::Values(
        WorldCase{"NoHidInterface", [](tevsim::World&) {}, 0, {}},
        WorldCase{
            "OnePanelAmongOtherDevices",
            [](tevsim::World& w) {
              // Devices with foreign IDs stand before and after the panel: the search has to go on
              // past a mismatch and must not stop at the first match either.
              w.addHidDevice(Device(0x046D, 0xC077, {L"\\\\?\\hid#mouse"}));
              w.addPanel(PanelAt(L"\\\\?\\hid#panel-a"));
              w.addHidDevice(Device(0x1532, 0x0084, {L"\\\\?\\hid#kbd-1", L"\\\\?\\hid#kbd-2"}));
            },
            1,
            {L"\\\\?\\hid#panel-a"}},
        WorldCase{"TwoPanelsInSearchOrder",
                  [](tevsim::World& w) {
                    w.addPanel(PanelAt(L"\\\\?\\hid#panel-b"));
                    w.addHidDevice(Device(0x046D, 0xC077, {L"\\\\?\\hid#mouse"}));
                    w.addPanel(PanelAt(L"\\\\?\\hid#panel-a"));
                  },
                  2,
                  {L"\\\\?\\hid#panel-b", L"\\\\?\\hid#panel-a"}},
        WorldCase{"OnlyOneMatchingId",
                  [](tevsim::World& w) {
                    // Each device has one half of the pair right: 0x0B05 with 0x1989, then 0x0B06
                    // with 0x1988. Both IDs must match for an interface to count.
                    w.addHidDevice(Device(0x0B05, 0x1989, {L"\\\\?\\hid#same-vendor"}));
                    w.addHidDevice(Device(0x0B06, 0x1988, {L"\\\\?\\hid#same-product"}));
                  },
                  0,
                  {}},
        WorldCase{
            "TwoMatchingInterfacesOfOneDeviceCountTwice",
            [](tevsim::World& w) {
              // What is counted is interfaces, not physical devices, so this one device takes two
              // indexes, in the order of its paths.
              w.addHidDevice(Device(0x0B05, 0x1988, {L"\\\\?\\hid#dual-0", L"\\\\?\\hid#dual-1"}));
            },
            2,
            {L"\\\\?\\hid#dual-0", L"\\\\?\\hid#dual-1"}},
        WorldCase{"PanelHeldExclusively",
                  [](tevsim::World& w) {
                    // The IDs are right, but an interface that cannot be opened cannot be asked
                    // for them. It is passed over without taking an index, and the panel behind it
                    // still counts.
                    HidDeviceConfig held = Device(0x0B05, 0x1988, {L"\\\\?\\hid#held"});
                    held.heldExclusively = true;
                    w.addHidDevice(held);
                    w.addPanel(PanelAt(L"\\\\?\\hid#panel-a"));
                  },
                  1,
                  {L"\\\\?\\hid#panel-a"}},
        WorldCase{"AttributesUnreadable",
                  [](tevsim::World& w) {
                    // Here the open works and reading the IDs fails. An interface with unknown IDs
                    // must be treated as no match, and its handle still has to be closed.
                    HidDeviceConfig mute = Device(0x0B05, 0x1988, {L"\\\\?\\hid#mute"});
                    mute.attributesFail = true;
                    w.addHidDevice(mute);
                  },
                  0,
                  {}},
        WorldCase{"FailingDetailQuerySkipsOnlyItsElement",
                  [](tevsim::World& w) {
                    // Two failing elements in a row, then a good one. Leaving the loop at the
                    // first failure would give 0 instead of 1.
                    HidDeviceConfig broken =
                        Device(0x0B05, 0x1988, {L"\\\\?\\hid#broken-0", L"\\\\?\\hid#broken-1"});
                    broken.detailQueryFails = true;
                    w.addHidDevice(broken);
                    w.addPanel(PanelAt(L"\\\\?\\hid#panel-a"));
                  },
                  1,
                  {L"\\\\?\\hid#panel-a"}}),
    [](const ::testing::TestParamInfo<WorldCase>& info) { return info.param.name; });

TEST_F(EnumerationTest, FillsSlotAndCapabilityEntriesOfEachPanelFound) {
  sim.addHidDevice(Device(0x046D, 0xC077, {L"\\\\?\\hid#mouse"}));
  sim.addPanel();
  sim.addPanel();
  // Only slot 0 is set beforehand, which tests both directions: the pass must not clear the flag
  // of slot 0 nor set the one of slot 1.
  in().deviceSlots[0].registered = true;  // the pass leaves these flags alone

  ASSERT_EQ(in().enumerateSupportedDevices(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(in().deviceSlots[i].vid, 0x0B05);
    EXPECT_EQ(in().deviceSlots[i].pid, 0x1988);
    // The whole record is compared as bytes, so the row must be a complete copy of the supported
    // model and not just have the same name.
    EXPECT_EQ(std::memcmp(&in().capabilities[i], in().supportedModel, sizeof(CapabilityRecord)), 0);
  }
  EXPECT_TRUE(in().deviceSlots[0].registered);
  EXPECT_FALSE(in().deviceSlots[1].registered);
  // Row 2 is the first one past the panels found. The mouse, though searched first, must not have
  // pushed the panels up by one.
  EXPECT_EQ(in().deviceSlots[2].vid, 0);
  EXPECT_EQ(in().capabilities[2].name[0], '\0');
  // The caller stores the count, not the pass.
  EXPECT_EQ(*in().deviceCount, 0);
}

TEST_F(EnumerationTest, FewerPanelsLeaveTheEntriesAboveTheNewCountAsTheyWere) {
  sim.addPanel();
  const int second = sim.addPanel();
  ASSERT_EQ(in().enumerateSupportedDevices(), 2);
  in().deviceSlots[1].registered = true;
  // Saved while two panels are present. The smaller pass must write row 0 only; clearing the IDs
  // above the count is the work of refreshSlots.
  const CapabilityRecord before = in().capabilities[1];

  sim.unplug(second);
  EXPECT_EQ(in().enumerateSupportedDevices(), 1);
  EXPECT_EQ(in().deviceSlots[1].vid, 0x0B05);
  EXPECT_EQ(in().deviceSlots[1].pid, 0x1988);
  EXPECT_TRUE(in().deviceSlots[1].registered);
  EXPECT_EQ(std::memcmp(&in().capabilities[1], &before, sizeof before), 0);
}

TEST_F(EnumerationTest, UnavailableSetIsReportedOncePerPassAndStillPauses) {
  sim.addPanel();
  sim.setHidSetUnavailable(ERROR_NOT_ENOUGH_MEMORY);

  EXPECT_EQ(in().enumerateSupportedDevices(), 0);
  // The message shows the platform's error code in decimal: ERROR_NOT_ENOUGH_MEMORY is 8.
  EXPECT_EQ(sim.debugMessages(),
            std::vector<std::string>{"[DADOZI][dll] hDevInfo Failed , error code = 8\n"});
  EXPECT_EQ(sim.now(), 100 * kMs);
  EXPECT_EQ(in().deviceSlots[0].vid, 0);

  // The second pass fails in the same way and must report again and pause again: two messages and
  // 200 ms in total, so no state from the first failure silences it.
  EXPECT_EQ(in().enumerateSupportedDevices(), 0);
  EXPECT_EQ(sim.debugMessages().size(), 2u);
  EXPECT_EQ(sim.now(), 200 * kMs);

  // The listing says nothing and does not pause.
  EXPECT_TRUE(in().filterPathsByVidPid(0x0B05, 0x1988).empty());
  EXPECT_EQ(sim.debugMessages().size(), 2u);
  EXPECT_EQ(sim.now(), 200 * kMs);
}

TEST_F(EnumerationTest, FilterComparesIdsWidenedWithoutSign) {
  sim.addPanel();
  // This device catches sign extension: 0xFFFF widened with its sign would become -1 and match the
  // search for (-1, -1). Widened without sign it is 65535, which only a search for 0xFFFF finds.
  sim.addHidDevice(Device(0xFFFF, 0xFFFF, {L"\\\\?\\hid#all-ones"}));

  // These catch the opposite mistake, narrowing the argument: 0x10B05 cut to 16 bits is 0x0B05,
  // and 0x11988 is 0x1988, so a comparison in 16 bits would find the panel.
  EXPECT_TRUE(in().filterPathsByVidPid(0x10B05, 0x1988).empty());
  EXPECT_TRUE(in().filterPathsByVidPid(0x0B05, 0x11988).empty());
  EXPECT_TRUE(in().filterPathsByVidPid(-1, -1).empty());
  EXPECT_EQ(in().filterPathsByVidPid(0xFFFF, 0xFFFF), PathList{L"\\\\?\\hid#all-ones"});
  // The listing writes nothing and pauses nowhere.
  EXPECT_EQ(in().deviceSlots[0].vid, 0);
  EXPECT_EQ(sim.now(), 0u);
}

TEST_F(EnumerationTest, MoreThanFiftyPanelsStopAtTheTableSize) {
  // Three panels more than the tables have rows. The pass must stop before it writes row
  // kMaxDevices, so the result is also a valid upper bound for the indexes.
  for (int i = 0; i < kMaxDevices + 3; ++i) sim.addPanel();

  EXPECT_EQ(in().enumerateSupportedDevices(), kMaxDevices);
  EXPECT_EQ(in().deviceSlots[kMaxDevices - 1].vid, 0x0B05);
  EXPECT_EQ(std::memcmp(&in().capabilities[kMaxDevices - 1], in().supportedModel,
                        sizeof(CapabilityRecord)),
            0);
  // Stopping early must go through the same clean-up as a search that runs to its end.
  EXPECT_TRUE(sim.openHandles().empty());
}

}  // namespace
}  // namespace tevtest
