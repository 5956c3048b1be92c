// The handle table: what is open, and what a closed, unknown or foreign
// handle gets.
#include <functional>
#include <set>

#include "sim_test.h"

namespace simtest {
namespace {

using HandlesTest = SimTest;

// One call to try on a closed handle. The name becomes the last part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct ClosedCase {
  const char* name;
  std::function<BOOL(HANDLE)> call;
};

class ClosedHandle : public HandlesTest, public ::testing::WithParamInterface<ClosedCase> {};

// Each case opens a file, closes it correctly and then passes the stale value to one call. The
// misuse list is checked before that call, so the single entry found later must come from it.
TEST_P(ClosedHandle, IsRefusedAsInvalidAndRecordedAsMisuse) {
  sim.addPanel();
  // Flags of 0 open the file for synchronous use, so the reads and writes below may pass no
  // OVERLAPPED and the closed handle is the only thing wrong with them.
  HANDLE file = OpenHid(0, 0);
  ASSERT_TRUE(IsValidHandle(file));
  ASSERT_TRUE(CloseHandle(file));
  ASSERT_TRUE(sim.misuse().empty()) << Misuse();

  // Clears the last error so that the code checked below can only come from the call under test.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(GetParam().call(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ASSERT_EQ(sim.misuse().size(), 1u);
  EXPECT_NE(sim.misuse()[0].find("closed"), std::string::npos) << Misuse();
  // Matters for the WriteFile case: the report must be refused before it reaches the panel.
  EXPECT_TRUE(sim.panel(0).received.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ClosedHandle,
    ::testing::Values(ClosedCase{"CloseHandle", [](HANDLE h) { return CloseHandle(h); }},
                      ClosedCase{"WriteFile",
                                 [](HANDLE h) {
                                   tevsim::Report report = Command(0xD0);
                                   DWORD written = 0;
                                   return WriteFile(h, report.data(), 65, &written, nullptr);
                                 }},
                      ClosedCase{"ReadFile",
                                 [](HANDLE h) {
                                   tevsim::Report report{};
                                   DWORD read = 0;
                                   return ReadFile(h, report.data(), 65, &read, nullptr);
                                 }},
                      ClosedCase{"HidD_GetAttributes",
                                 [](HANDLE h) {
                                   HIDD_ATTRIBUTES attributes{};
                                   attributes.Size = sizeof attributes;
                                   return HidD_GetAttributes(h, &attributes);
                                 }}),
    [](const ::testing::TestParamInfo<ClosedCase>& info) { return info.param.name; });

// Tries the wrong release call on three kinds of handle, then the right one on each. A refused
// release must leave its handle open, which is why all four are still listed in the middle of the
// test.
TEST_F(HandlesTest, EachKindHasItsOwnReleaseCall) {
  sim.addPanel();
  HDEVINFO set = HidSet();
  HANDLE event = Event();

  // A set is not a file; an event is not a set.
  EXPECT_FALSE(CloseHandle(set));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(event));
  EXPECT_EQ(sim.misuse().size(), 2u) << Misuse();

  HANDLE file = OpenWinUsb(0);
  WINUSB_INTERFACE_HANDLE winusb = nullptr;
  ASSERT_TRUE(WinUsb_Initialize(file, &winusb));
  // The interface handle comes from WinUsb_Initialize and is released by WinUsb_Free, although the
  // file beneath it takes CloseHandle.
  EXPECT_FALSE(CloseHandle(winusb));
  EXPECT_EQ(sim.misuse().size(), 3u) << Misuse();

  // The list follows the order of opening: set, event, file, interface handle. The indexes below
  // depend on that order.
  const std::vector<tevsim::OpenHandle> open = sim.openHandles();
  ASSERT_EQ(open.size(), 4u);
  EXPECT_EQ(open[0].kind, "devinfo");
  EXPECT_EQ(open[1].kind, "event");
  EXPECT_EQ(open[2].kind, "winusb-file");
  EXPECT_EQ(open[2].path, sim.panel(0).config.winusbPath);
  EXPECT_EQ(open[3].kind, "winusb");

  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_TRUE(CloseHandle(event));
  // The interface handle is freed before the file it was made from.
  EXPECT_TRUE(WinUsb_Free(winusb));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(sim.openHandles().empty());
  // The count stays at the three wrong releases, so the four right ones added nothing.
  EXPECT_EQ(sim.misuse().size(), 3u) << Misuse();
}

TEST_F(HandlesTest, HandleValuesAreDistinctAndNeverReused) {
  sim.addPanel();
  // Lives across the rounds, so a value closed in one round and given out again in a later one
  // fails to insert. Four rounds of two handles must give eight different values.
  std::set<HANDLE> seen;
  for (int i = 0; i < 4; ++i) {
    HANDLE file = OpenHid(0);
    HANDLE event = Event();
    for (HANDLE h : {file, event}) {
      EXPECT_TRUE(IsValidHandle(h));
      EXPECT_TRUE(seen.insert(h).second) << "handle reused";
    }
    CloseHandle(file);
    CloseHandle(event);
  }
  EXPECT_TRUE(sim.openHandles().empty());
}

}  // namespace
}  // namespace simtest
