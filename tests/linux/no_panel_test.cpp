// The real library on a machine with no panel: every exported function
// works and finds none. The test is linked with the simulated platform,
// whose world holds a panel: a library that bound a single platform call to
// the simulated platform's copy would find that panel, or leave a trace.
#include <dlfcn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/sim_world.h"
#include "standard_error.h"
#include "tevlcd.h"

namespace {

using tevlinuxtest::StandardErrorOf;

// The library is loaded at run time and called through pointers looked up by name, while the
// simulated world belongs to the test program. Each test of this fixture also checks, in TearDown,
// that the world's trace stayed empty.
class NoPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The panel is in place before the library loads, so that even code run during loading would
    // find it or leave a trace.
    tevsim::world().reset();
    tevsim::world().addPanel();
    // RTLD_NOW resolves every function while loading, so a missing one fails here and not in the
    // middle of a test. RTLD_LOCAL keeps the library's symbols out of the lookups of libraries
    // loaded later.
    library_ = dlopen(TEVLCD_LINUX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    // The field's own type is the cast's target, so each signature is written once; dlsym cannot
    // check it against the exported function.
    check_ = Find<decltype(check_)>("CheckNumberOfSupportedDevices");
    capability_ = Find<decltype(capability_)>("GetLCDCapability");
    update_ = Find<decltype(update_)>("UpdatePanelFromBuffer");
    open_ = Find<decltype(open_)>("OpenPanelStream");
    send_ = Find<decltype(send_)>("SendStreamFrame");
    close_ = Find<decltype(close_)>("ClosePanelStream");
    info_ = Find<decltype(info_)>("GetPanelInfo");
  }

  void TearDown() override {
    // Unloads first, so that calls made while the library shuts down are in the trace when it is
    // checked.
    if (library_ != nullptr) dlclose(library_);
    EXPECT_TRUE(tevsim::world().trace().empty()) << "the library called the simulated platform";
    tevsim::world().reset();
  }

  template <typename Function>
  Function Find(const char* name) {
    void* symbol = dlsym(library_, name);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Function>(symbol);
  }

  void* library_ = nullptr;
  std::int32_t (*check_)() = nullptr;
  void (*capability_)(TiXmlDocument*) = nullptr;
  void (*update_)(std::int32_t, const std::uint8_t*, std::int32_t) = nullptr;
  std::int32_t (*open_)(std::int32_t) = nullptr;
  std::int32_t (*send_)(std::int32_t, const std::uint8_t*, std::int32_t) = nullptr;
  std::int32_t (*close_)(std::int32_t) = nullptr;
  decltype(&::GetPanelInfo) info_ = nullptr;
  // 320 * 240 * 3 = 230400 bytes, which fits the 32-bit length the functions take.
  const std::vector<std::uint8_t> frame_ = std::vector<std::uint8_t>(320 * 240 * 3, 0x40);
};

TEST_F(NoPanelTest, ExportsOnlyItsFunctions) {
  for (const char* name : {"CreateFileW", "SetupDiGetClassDevsW", "WinUsb_WritePipe",
                           "WaitForSingleObject", "OutputDebugStringA", "CM_Get_Parent"}) {
    // dlsym on a handle searches the library and its dependencies, so null means that none of them
    // offers the name.
    EXPECT_EQ(dlsym(library_, name), nullptr) << name << " is exported";
  }
}

// Runs a separate program and does without the fixture, which would hold the library open in this
// process.
TEST(NoPanel, UnloadsWhenTheHostClosesIt) {
  // A library that stayed mapped would keep its tables for the next load.
  const std::string probe = std::string(UNLOAD_PROBE) + " " + TEVLCD_LINUX_LIBRARY;
  const int status = std::system(probe.c_str());
  // system returns a wait status, and WEXITSTATUS has a meaning only if the program exited
  // normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the library stayed loaded";
}

TEST_F(NoPanelTest, CountsNoPanelAndDescribesNone) {
  // Starts at -1 so that the 0 expected below has to come from the call.
  std::int32_t count = -1;
  TiXmlDocument doc;
  const std::string output = StandardErrorOf([&] {
    count = check_();
    capability_(&doc);
  });
  EXPECT_EQ(count, 0);
  EXPECT_EQ(output, "");
  const TiXmlElement* root = doc.FirstChildElement("root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->FirstChildElement("device"), nullptr);
  ASSERT_NE(doc.FirstChild(), nullptr);
  // ToDeclaration gives null for other kinds of node, so this checks that the document begins with
  // its XML declaration.
  EXPECT_NE(doc.FirstChild()->ToDeclaration(), nullptr);
}

TEST_F(NoPanelTest, UpdatesReachNoPanelAndSayWhy) {
  const std::string output = StandardErrorOf([&] {
    update_(0, frame_.data(), static_cast<std::int32_t>(frame_.size()));
    update_(TEVLCD_ALL_PANELS, frame_.data(), static_cast<std::int32_t>(frame_.size()));
  });
  // Index 0 is out of range; "every panel" is none.
  EXPECT_EQ(output, "[DADOZI][dll] Index Failed\n");
}

TEST_F(NoPanelTest, StreamsFindNoPanelToOpen) {
  EXPECT_EQ(open_(0), TEVLCD_ERROR_NO_SUCH_PANEL);
  EXPECT_EQ(send_(0, frame_.data(), static_cast<std::int32_t>(frame_.size())),
            TEVLCD_ERROR_NOT_OPEN);
  // The failed open left nothing behind: sending and closing both find index 0 not open.
  EXPECT_EQ(close_(0), TEVLCD_ERROR_NOT_OPEN);
  // Index 50 is refused as an argument, whereas 0 is a valid index with no panel behind it.
  EXPECT_EQ(open_(50), TEVLCD_ERROR_BAD_ARGUMENT);
}

TEST_F(NoPanelTest, DescribesNoPanelAndSaysNothing) {
  TevlcdPanelInfo info = {};
  info.size = sizeof info;
  std::int32_t result = -1;
  const std::string output = StandardErrorOf([&] { result = info_(0, &info); });
  EXPECT_EQ(result, TEVLCD_ERROR_NO_SUCH_PANEL);
  EXPECT_EQ(output, "");
  // The structure began zeroed, so a failed call must not have filled in a width.
  EXPECT_EQ(info.width, 0);
}

}  // namespace
