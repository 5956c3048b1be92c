// Memory running out at every allocation an exported call makes, the C++
// runtime's copies of paths included: the call ends cleanly and the next
// calls work. And a stream frame, the one call made at frame rate, makes no
// allocation and no handle at all.
#include <tinyxml.h>

#include <functional>
#include <string>

#include "allocation/failing_allocator.h"
#include "support/invariants.h"
#include "support/world_test.h"
#include "tevlcd.h"

namespace tevtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kFrame(96, 0x3C);

void UpdateAll(const LoadedLibrary& library) {
  library.UpdatePanelFromBuffer(kAllDevices, kFrame.data(),
                                static_cast<std::int32_t>(kFrame.size()));
}

bool LastFrameArrived(const tevsim::Panel& panel) {
  const auto bulk = panel.bulkTransfers();
  return !bulk.empty() && bulk.back().bytes == kFrame;
}

struct CallUnderTest {
  const char* name;
  std::function<void(tevsim::World&, const LoadedLibrary&)> prelude;
  std::function<void(const LoadedLibrary&)> act;
  // Some failing allocation leaves the record list shorter than the count of
  // panels at the end of the call. For an update of one index, that is a
  // record looked up at an index equal to the list's size.
  bool leavesListShort;
};

class CallAllocationTest : public WorldTest, public ::testing::WithParamInterface<CallUnderTest> {
 protected:
  void Prepare() {
    restart();
    for (int i = 0; i < 2; ++i) {
      tevsim::PanelConfig config;
      config.hidPath = L"\\\\?\\hid#vid_0b05&pid_1988#panel-" + std::to_wstring(i);
      sim.addPanel(config);
    }
    GetParam().prelude(sim, *library);
  }
};

TEST_P(CallAllocationTest, EachFailingAllocationEndsTheCallCleanly) {
  long allocations = 0;
  long runtimeAllocations = 0;
  bool listFellShort = false;
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(testing::Message() << "allocation " << nth << " fails");
    Prepare();
    const std::size_t messages = sim.debugMessages().size();
    ArmAllocationFailure(reinterpret_cast<const void*>(in().enumerateSupportedDevices), nth);
    GetParam().act(*library);
    DisarmAllocationFailure();
    allocations = LibraryAllocationsSeen();
    runtimeAllocations = RuntimeAllocationsSeen();
    EXPECT_EQ(BrokenInvariant(sim, in(), messages), "");
    listFellShort =
        listFellShort || in().deviceRecords->size() < static_cast<std::size_t>(*in().deviceCount);

    // With memory back, every panel takes a frame again.
    UpdateAll(*library);
    for (const tevsim::Panel& panel : sim.panels()) EXPECT_TRUE(LastFrameArrived(panel));
    EXPECT_EQ(BrokenInvariant(sim, in(), messages), "");
    if (HasFailure() || nth > allocations) break;
  }
  // The sweep met the path copies that the C++ runtime makes for the library.
  EXPECT_GT(runtimeAllocations, 0);
  EXPECT_GT(allocations, runtimeAllocations);
  EXPECT_EQ(listFellShort, GetParam().leavesListShort);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallAllocationTest,
    ::testing::Values(CallUnderTest{"FirstUpdateOfAll", [](tevsim::World&, const LoadedLibrary&) {},
                                    UpdateAll, false},
                      CallUnderTest{"UpdateAfterAReplugUnderANewPath",
                                    [](tevsim::World& sim, const LoadedLibrary& library) {
                                      UpdateAll(library);
                                      sim.replug(1, /*samePath=*/false);
                                    },
                                    [](const LoadedLibrary& library) {
                                      library.UpdatePanelFromBuffer(
                                          1, kFrame.data(),
                                          static_cast<std::int32_t>(kFrame.size()));
                                    },
                                    true},
                      CallUnderTest{
                          "StreamOpen", [](tevsim::World&, const LoadedLibrary&) {},
                          [](const LoadedLibrary& library) { library.OpenPanelStream(1); }, true},
                      CallUnderTest{"Capability", [](tevsim::World&, const LoadedLibrary&) {},
                                    [](const LoadedLibrary& library) {
                                      TiXmlDocument doc;
                                      library.GetLCDCapability(&doc);
                                    },
                                    true}),
    [](const ::testing::TestParamInfo<CallUnderTest>& info) { return info.param.name; });

using StreamFrameCostTest = WorldTest;

TEST_F(StreamFrameCostTest, FramesMakeNoAllocationAndNoHandle) {
  sim.addPanel();
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  ASSERT_EQ(library->SendStreamFrame(0, kFrame.data(), 96), TEVLCD_OK);
  const std::size_t traced = sim.trace().size();
  const std::size_t open = sim.openHandles().size();

  // Counted, never failed.
  ArmAllocationFailure(reinterpret_cast<const void*>(in().enumerateSupportedDevices), 0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(library->SendStreamFrame(0, kFrame.data(), 96), TEVLCD_OK);
  DisarmAllocationFailure();

  EXPECT_EQ(LibraryAllocationsSeen(), 0);
  std::vector<std::string> made;
  for (std::size_t i = traced; i < sim.trace().size(); ++i) {
    const std::string& operation = sim.trace()[i].operation;
    if (operation == "CreateEventW" || operation == "CreateFileW" ||
        operation == "WinUsb_Initialize" || operation == "SetupDiGetClassDevsW") {
      made.push_back(operation);
    }
  }
  EXPECT_EQ(made, std::vector<std::string>{});
  EXPECT_EQ(sim.openHandles().size(), open);
  EXPECT_EQ(sim.panel(0).bulkTransfers().size(), 11u);
  EXPECT_EQ(library->ClosePanelStream(0), TEVLCD_OK);
}

}  // namespace
}  // namespace tevtest
