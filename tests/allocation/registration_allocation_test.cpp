// Memory running out while the library lists the panels or grows its device
// records: no crash, no leak, and the records that are made keep their
// positions.
#include <string>

#include "allocation/failing_allocator.h"
#include "support/world_test.h"

namespace tevtest {
namespace {

using AllocationTest = WorldTest;

TEST_F(AllocationTest, EachFailingAllocationOnlyLeavesDevicesOut) {
  const int panels = 3;
  long allocations = 0;
  long runtimeAllocations = 0;
  // Find how many allocations of the library's own a full registration makes.
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(testing::Message() << "allocation " << nth << " fails");
    restart();
    std::vector<std::wstring> paths;
    for (int i = 0; i < panels; ++i) {
      tevsim::PanelConfig config;
      config.hidPath = L"\\\\?\\hid#panel-" + std::to_wstring(i);
      paths.push_back(config.hidPath);
      sim.addPanel(config);
    }

    ArmAllocationFailure(reinterpret_cast<const void*>(in().enumerateSupportedDevices), nth);
    const std::int32_t count = library->CheckNumberOfSupportedDevices();
    DisarmAllocationFailure();
    allocations = LibraryAllocationsSeen();
    runtimeAllocations = RuntimeAllocationsSeen();

    EXPECT_GE(count, 0);
    EXPECT_LE(count, panels);
    const auto& records = *in().deviceRecords;
    ASSERT_LE(records.size(), static_cast<std::size_t>(panels));
    for (std::size_t p = 0; p < records.size(); ++p) EXPECT_EQ(records[p]->devicePath, paths[p]);
    EXPECT_TRUE(sim.openHandles().empty());
    EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();

    if (nth > allocations) {
      // Nothing failed this time: everything was registered.
      EXPECT_EQ(count, panels);
      EXPECT_EQ(records.size(), static_cast<std::size_t>(panels));
      break;
    }
  }
  EXPECT_GT(allocations, panels);  // the records and the path lists were all exercised
  // Among them the copies of the paths, which the C++ runtime makes.
  EXPECT_GE(runtimeAllocations, panels);
}

}  // namespace
}  // namespace tevtest
