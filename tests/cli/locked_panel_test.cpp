// A panel that is attached but that this user may not open: count, caps and
// list say why none is found, and name the udev rule. The test shows the
// real library and the tool a hidraw class of its own making, in a mount
// namespace of their own, with a panel whose node does not open.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli_test.h"

namespace tevclitest {
namespace {

// The panel's node, listed by sysfs but absent from /dev.
constexpr const char* kNode = "/dev/hidraw77";

class LockedPanelTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    const std::string device = path("hidraw/hidraw77/device");
    std::filesystem::create_directories(device);
    std::ofstream(device + "/uevent")
        << "DRIVER=hid-generic\nHID_ID=0003:00000B05:00001988\nHID_NAME=cooler\n";
    // Root may make a mount namespace; anyone else needs a user namespace.
    unshare_ = {geteuid() == 0 ? "-m" : "-rm"};
    const ProcessResult probe = RunProcess("unshare", command({"true"}), dir_);
    if (probe.status != 0) {
      GTEST_SKIP() << "no mount namespace here (" << probe.err << ")";
    }
  }

  // `program` and its arguments, run with the test's hidraw class over the
  // system's.
  std::vector<std::string> command(const std::vector<std::string>& program) const {
    std::vector<std::string> args = unshare_;
    args.insert(args.end(), {"sh", "-c", "mount --bind \"$0\" /sys/class/hidraw && exec \"$@\"",
                             path("hidraw")});
    args.insert(args.end(), program.begin(), program.end());
    return args;
  }

  std::vector<std::string> unshare_;
};

struct LockedCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out;
};

void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.name; }

class LockedVerbTest : public LockedPanelTest, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(LockedVerbTest, SaysWhyNoPanelIsFound) {
  const LockedCase& c = GetParam();
  std::vector<std::string> tool = {TEVLCD_TOOL};
  tool.insert(tool.end(), c.args.begin(), c.args.end());
  const ProcessResult result = RunProcess("unshare", command(tool), dir_);
  EXPECT_EQ(result.status, c.status) << Said(result);
  EXPECT_EQ(result.out, c.out) << Said(result);
  EXPECT_NE(result.err.find(std::string("tevlcd: a panel is attached (") + kNode +
                            ") but this user may not open it: install the udev rule "
                            "70-tevlcd.rules"),
            std::string::npos)
      << Said(result);
  EXPECT_EQ(result.err.find("no panel is attached"), std::string::npos) << Said(result);
}

INSTANTIATE_TEST_SUITE_P(
    Verbs, LockedVerbTest,
    ::testing::Values(
        LockedCase{"count", {"count"}, 0, "0\n"},
        LockedCase{"count_json", {"--json", "count"}, 0, "{\"panels\": 0}\n"},
        LockedCase{"caps",
                   {"caps"},
                   0,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<root />\n"},
        LockedCase{"list", {"list"}, 0, ""}, LockedCase{"list_json", {"--json", "list"}, 0, "[]\n"},
        LockedCase{"fill", {"fill", "red"}, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevclitest
