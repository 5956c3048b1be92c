// What loading leaves in the module tables, and the debug output.
#include <cstring>
#include <string>

#include "support/world_test.h"

namespace tevtest {
namespace {

using ModuleStateTest = WorldTest;

// Checks the library's internal tables right after a load, and the text its debug output hands to
// the simulated system. The table tests read the state through in() and compare it with zero or
// with the built-in model, using AllZero for byte ranges that have no single value to compare. The
// debug tests call debugMessage directly and read back what sim recorded.
bool AllZero(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST_F(ModuleStateTest, LoadingZeroesEveryTableAndTouchesNoDevice) {
  sim.addPanel();
  reload();  // a load with a panel present still opens nothing

  EXPECT_EQ(*in().deviceCount, 0);
  for (int i = 0; i < kMaxDevices; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(in().deviceSlots[i].vid, 0);
    EXPECT_EQ(in().deviceSlots[i].pid, 0);
    EXPECT_FALSE(in().deviceSlots[i].registered);
    EXPECT_FALSE(in().hidInitialised[i]);
    EXPECT_FALSE(in().winusbOpened[i]);
    EXPECT_TRUE(AllZero(&in().capabilities[i], sizeof(CapabilityRecord)));
    EXPECT_EQ(in().winUsbInfo->deviceInfo[i], nullptr);
    EXPECT_EQ(in().winUsbInfo->intfHandle[i], nullptr);
  }
  EXPECT_TRUE(in().deviceRecords->empty());
  EXPECT_TRUE(sim.trace().empty());
}

TEST_F(ModuleStateTest, SupportedModelHoldsTheBuiltInPanelWithZeroTails) {
  const CapabilityRecord& model = *in().supportedModel;
  EXPECT_EQ(model.vid, 0x0B05);
  EXPECT_EQ(model.pid, 0x1988);
  const struct {
    const char* field;
    const char* expected;
  } texts[] = {{model.name, "TEV MORVANE II"},
               {model.format, "RGB888"},
               {model.width, "320"},
               {model.height, "240"}};
  for (const auto& text : texts) {
    SCOPED_TRACE(text.expected);
    const std::size_t length = std::strlen(text.expected);
    EXPECT_EQ(std::memcmp(text.field, text.expected, length), 0);
    // For the width, "320" fills three bytes and the other kTextFieldSize - 3 must be zero; a
    // string comparison would stop at the first NUL and miss stale bytes after it.
    EXPECT_TRUE(AllZero(text.field + length, kTextFieldSize - length));
  }
}

TEST_F(ModuleStateTest, DebugMessageSendsTheFormattedTextWholeAndOnce) {
  in().debugMessage("[DADOZI][dll] Index Failed\n");
  in().debugMessage("[DADOZI][dll] i = %d, error code = %d\n", 3, -5);
  EXPECT_EQ(sim.debugMessages(),
            (std::vector<std::string>{"[DADOZI][dll] Index Failed\n",
                                      "[DADOZI][dll] i = 3, error code = -5\n"}));
}

TEST_F(ModuleStateTest, DebugMessageKeepsAt1023CharactersAndCutsLongerOnes) {
  // 1023 characters still pass whole, so the 1500 y's must come out as their first 1023, with no
  // second message for the remaining 477.
  const std::string exact(1023, 'x');
  const std::string longer(1500, 'y');
  in().debugMessage("%s", exact.c_str());
  in().debugMessage("%s", longer.c_str());
  ASSERT_EQ(sim.debugMessages().size(), 2u);
  EXPECT_EQ(sim.debugMessages()[0], exact);
  EXPECT_EQ(sim.debugMessages()[1], longer.substr(0, 1023));
}

}  // namespace
}  // namespace tevtest
