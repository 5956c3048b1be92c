// Finding the panels that are attached but that this user may not open, over
// a sysfs and a /dev of the test's own making.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "panel/panel_access.h"

namespace {

namespace fs = std::filesystem;

class PanelAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tevlcd-access-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "sys/class/hidraw");
    fs::create_directories(root_ / "dev");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A hidraw node with the given HID identity, which this process may open or not.
  void AddNode(const std::string& name, const std::string& hidId, bool mayOpen) {
    const fs::path device = root_ / "sys/class/hidraw" / name / "device";
    fs::create_directories(device);
    std::ofstream(device / "uevent") << "DRIVER=hid-generic\n" << hidId << "\nHID_NAME=x\n";
    if (!mayOpen) locked_.push_back((root_ / "dev" / name).string());
  }

  std::vector<std::string> Locked() {
    auto mayOpen = [this](const std::string& node) {
      return std::find(locked_.begin(), locked_.end(), node) == locked_.end();
    };
    std::vector<std::string> found =
        PanelNodesWithoutAccess((root_ / "sys").string(), (root_ / "dev").string(), mayOpen);
    std::sort(found.begin(), found.end());
    return found;
  }

  std::vector<std::string> locked_;

  fs::path root_;
};

TEST_F(PanelAccessTest, NamesOnlyPanelNodesThatDoNotOpen) {
  AddNode("hidraw0", "HID_ID=0003:0000046D:0000C077", false);  // a mouse, locked
  AddNode("hidraw1", "HID_ID=0003:00000B05:00001988", true);   // a panel, open
  AddNode("hidraw2", "HID_ID=0003:00000B05:00001988", false);  // a panel, locked
  AddNode("hidraw3", "HID_ID=0005:00000B05:00001988", false);  // the same IDs over Bluetooth
  EXPECT_EQ(Locked(), std::vector<std::string>{(root_ / "dev/hidraw2").string()});
}

TEST_F(PanelAccessTest, MayOpenAsksTheSystem) {
  const fs::path node = root_ / "dev/hidraw9";
  std::ofstream(node.string()).put('\0');
  EXPECT_TRUE(MayOpen(node.string()));
  EXPECT_FALSE(MayOpen((root_ / "dev/missing").string()));
}

TEST_F(PanelAccessTest, NoHidrawClassMeansNoPanel) {
  fs::remove_all(root_ / "sys/class/hidraw");
  EXPECT_TRUE(Locked().empty());
}

}  // namespace
