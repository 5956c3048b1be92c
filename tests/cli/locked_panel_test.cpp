// A panel that is attached but that this user may not open: count, caps,
// list and fill say why none is found, and name the udev rule. The test
// states the device world with umockdev and runs the tool under umockdev's
// preload library, which shows the real library and the tool that world in
// place of /sys and /dev. The panel's nodes are there, as the kernel makes
// them without the rule, and refuse this user: opening them fails with
// EACCES.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli_test.h"
#include "udev/test_bed.h"
#include "udev/usb_world.h"

namespace tevclitest {
namespace {

// The panel's HID node, and the usbfs node of its device (bus 1, device 3).
constexpr const char* kNode = "/dev/hidraw77";
constexpr const char* kUsbNode = "/dev/bus/usb/001/003";

class LockedPanelTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    bed_.Add(tevudevtest::UsbWorld().Panel({"1-2", 3, 77, true}).records());
    // Without the rule the panel's nodes keep the kernel's default, which
    // this user may not read and write. Mode 0 refuses everyone who is not
    // exempt from permission checks.
    for (const char* node : {kNode, kUsbNode}) {
      const std::string file = bed_.root() + node;
      ASSERT_EQ(chmod(file.c_str(), 0), 0) << file << ": " << std::strerror(errno);
    }
    // Root is exempt through two capabilities; the tool runs without them,
    // as an ordinary user would, so that the nodes refuse it too.
    if (geteuid() == 0) {
      prefix_ = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                 "--bounding-set=-dac_override,-dac_read_search"};
      const ProcessResult drop = RunProcess(prefix_.front(), command({"true"}), dir_);
      if (drop.status != 0)
        GTEST_SKIP() << "root's capabilities cannot be dropped here: " << drop.err;
    }
    prefix_.insert(prefix_.end(), {"env", std::string("LD_PRELOAD=") + TEVLCD_UMOCKDEV_PRELOAD});

    // The world is as the test says only if the node refuses the tool: open
    // it for reading and writing as the tool would, in the tool's world.
    const ProcessResult probe =
        RunProcess(prefix_.front(), command({"sh", "-c", "exec 3<>\"$0\"", kNode}), dir_);
    ASSERT_NE(probe.status, 0) << "the panel's node opens: " << Said(probe);
    ASSERT_NE(probe.err.find("Permission denied"), std::string::npos) << Said(probe);
  }

  // `program` and its arguments, run with the tool's privileges in the
  // test's world: the arguments of prefix_.front().
  std::vector<std::string> command(const std::vector<std::string>& program) const {
    std::vector<std::string> args(prefix_.begin() + 1, prefix_.end());
    args.insert(args.end(), program.begin(), program.end());
    return args;
  }

  tevudevtest::TestBed bed_;
  std::vector<std::string> prefix_;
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
  const ProcessResult result = RunProcess(prefix_.front(), command(tool), dir_);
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
