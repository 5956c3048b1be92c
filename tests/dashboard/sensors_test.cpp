// The sensors: the kernel's files read from a made-up /proc, libsensors from
// a made-up monitoring tree mounted over /sys/class, and what `sensors`
// prints.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <sstream>

#include "sensors/hardware_monitors.h"
#include "sensors/sensor_listing.h"
#include "sensors/system_sensors.h"
#include "tool_run.h"

namespace tevdashtest {
namespace {

using tevcli::SensorMap;

// Throws when the name is not listed, so a false result means a sensor that is listed without a
// number. A name that must be absent altogether has to be checked with count() instead.
std::optional<double> NumberOf(const SensorMap& readings, const std::string& name) {
  const auto it = readings.find(name);
  if (it == readings.end()) throw std::runtime_error("no sensor " + name);
  return it->second.number;
}

// A scratch folder stands in for /proc, and each test writes just the files it needs there; what
// it does not write is absent for the sensors too. Readers are given the folder's path, so no file
// of the machine's own /proc is touched by write().
class ProcTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ScratchDir();
    // Made up front because the tests put files under net/, and copy_file does not make a missing
    // parent folder.
    std::filesystem::create_directories(root_ + "/net");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void write(const std::string& name, const std::string& text) const {
    WriteWhole(root_ + "/" + name, text);
  }
  std::string root_;
};

TEST_F(ProcTree, LoadsAndRatesAreOverTheTimeBetweenReads) {
  // One object serves all three reads, since a load or a rate is the difference from the counters
  // it kept at the read before. The time of each read is passed in as microseconds, so the test
  // needs no sleeping.
  tevcli::SystemSensors sensors(root_);
  // user nice system idle iowait irq softirq steal
  write("stat", "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 50 0 50 350 50 0 0 0\nintr 1 2 3\n");
  // Two header lines come before the interfaces. The first number after the colon is the bytes
  // received and the ninth the bytes sent; lo has both here and is still expected to give no
  // reading.
  write("net/dev",
        "Inter-|   Receive ...\n face |bytes packets ...\n"
        "    lo: 999 1 0 0 0 0 0 0 999 1 0 0 0 0 0 0\n"
        "  eth0: 1000 10 0 0 0 0 0 0 5000 20 0 0 0 0 0 0\n");
  // Each read fills a map of its own, so a value left from an earlier read cannot pass for a new
  // one.
  SensorMap first;
  sensors.read(1000000, first);
  EXPECT_FALSE(NumberOf(first, "cpu.load")) << "a first read has no span to load over";
  EXPECT_FALSE(NumberOf(first, "net.eth0.rx_rate"));
  EXPECT_EQ(first.count("net.lo.rx_rate"), 0u);

  // 1000 ticks later: 300 busy (user 200, system 100), idle 600, iowait 100.
  write("stat", "cpu  300 0 200 1300 200 0 0 0 0 0\ncpu0 50 0 50 450 50 0 0 0\n");
  // Against the first read, eth0 received 5096 - 1000 = 4096 bytes and sent 7048 - 5000 = 2048,
  // over the 2 s between the two times given: 2 and 1 KiB/s.
  write("net/dev", "h\nh\n  eth0: 5096 10 0 0 0 0 0 0 7048 20 0 0 0 0 0 0\n");
  SensorMap second;
  sensors.read(3000000, second);
  // The ticks sum to 1000 at the first read and 2000 at the second. Of the 1000 between, 300 are
  // busy, which gives 30; were iowait counted as busy it would be 40.
  EXPECT_DOUBLE_EQ(*NumberOf(second, "cpu.load"), 30.0);
  // Just the core's idle ticks rose, from 350 to 450, so its load is a real zero and not a missing
  // value.
  EXPECT_DOUBLE_EQ(*NumberOf(second, "cpu.core0.load"), 0.0);
  EXPECT_DOUBLE_EQ(*NumberOf(second, "net.eth0.rx_rate"), 2.0);  // 4096 bytes in 2 s
  EXPECT_DOUBLE_EQ(*NumberOf(second, "net.eth0.tx_rate"), 1.0);

  // Counters that went back (the interface was made anew) give no rate.
  write("net/dev", "h\nh\n  eth0: 10 1 0 0 0 0 0 0 10 1 0 0 0 0 0 0\n");
  SensorMap third;
  // stat was not rewritten, so the span of ticks is zero and a load would be a division by zero.
  // The received bytes fell from 5096 to 10, where a plain difference would be negative, or huge
  // if unsigned.
  sensors.read(4000000, third);
  EXPECT_FALSE(NumberOf(third, "net.eth0.rx_rate"));
  EXPECT_FALSE(NumberOf(third, "cpu.load")) << "no ticks passed";
}

TEST_F(ProcTree, MemoryAndDisks) {
  // Used memory is the total less what is available: 16000000 - 12000000 = 4000000 kB, or 25 %.
  // MemFree is set far lower, so taking it by mistake would show nearly 100 %. Swap has 500000 of
  // 2000000 kB in use, also 25 %.
  write("meminfo",
        "MemTotal:       16000000 kB\nMemFree:  1000 kB\nMemAvailable:   12000000 kB\n"
        "SwapTotal:       2000000 kB\nSwapFree:        1500000 kB\n");
  // The kernel writes a space in a mount point as the octal escape \040. The label is expected to
  // have the space back, while the sensor's name has an underscore in its place.
  write("mounts",
        "/dev/sda1 / ext4 rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "/dev/sdb1 /mnt/no\\040such\\040disk ext4 rw 0 0\n");
  tevcli::SystemSensors sensors(root_);
  SensorMap readings;
  // One read is enough, as none of these values is a difference between two reads.
  sensors.read(0, readings);
  EXPECT_DOUBLE_EQ(*NumberOf(readings, "mem.used_percent"), 25.0);
  EXPECT_DOUBLE_EQ(*NumberOf(readings, "mem.used"), 4000000 / 1024.0);
  EXPECT_DOUBLE_EQ(*NumberOf(readings, "mem.swap_used_percent"), 25.0);
  // The number comes from the filesystem of the machine the test runs on, so just its range can be
  // checked. The assertion on the optional must come before it is dereferenced.
  const auto root = NumberOf(readings, "disk.root.used_percent");
  ASSERT_TRUE(root);
  EXPECT_GE(*root, 0.0);
  EXPECT_LE(*root, 100.0);
  EXPECT_EQ(readings.count("disk.tmp.used_percent"), 0u) << "not a block device";
  // Nothing is mounted at that path, so the disk stays in the list with its label but has no
  // number.
  EXPECT_FALSE(NumberOf(readings, "disk.mnt_no_such_disk.used_percent"));
  EXPECT_EQ(readings.at("disk.mnt_no_such_disk.used_percent").label, "/mnt/no such disk used");
}

// A mount point is whatever bytes the kernel has for it: in the JSON list,
// those that are not UTF-8 become U+FFFD, so that the list stays JSON.
TEST_F(ProcTree, AMountPointThatIsNotUtf8IsListedAsValidJson) {
  // The byte E9 would open a three-byte sequence in UTF-8, but a space follows it, so the sequence
  // is broken.
  write("mounts", "/dev/sdb1 /mnt/caf\xE9 ext4 rw 0 0\n");
  tevcli::SystemSensors sensors(root_);
  tevcli::SensorValues values;
  sensors.read(0, values.readings);
  std::ostringstream listed;
  tevcli::PrintSensorsJson(values, listed);
  EXPECT_NE(listed.str().find("\"label\": \"/mnt/caf\xEF\xBF\xBD used\""), std::string::npos)
      << listed.str();
  EXPECT_EQ(listed.str().find('\xE9'), std::string::npos) << "a byte that is not UTF-8 is left";
}

// The routing tables of a laptop (fixtures in routes/): IPv4's default
// route of the lowest metric that is up, else IPv6's, else none.
TEST_F(ProcTree, TheDefaultRouteIsFoundInTheRoutingTables) {
  const std::string routes = std::string(TEVLCD_TEST_DATA) + "/routes/";
  // The IPv4 table is copied twice under the same name, and without overwrite_existing the second
  // copy_file would throw.
  const auto copy = [this, &routes](const char* fixture, const char* as) {
    std::filesystem::copy_file(routes + fixture, root_ + "/net/" + as,
                               std::filesystem::copy_options::overwrite_existing);
  };
  // The tables build up from here: none, then IPv6 alone, then both, then an IPv4 table without a
  // default route while the IPv6 one is still there to fall back on. The order of the copies
  // matters.
  EXPECT_EQ(tevcli::DefaultRouteInterface(root_), "") << "no tables";
  copy("ipv6_route", "ipv6_route");
  EXPECT_EQ(tevcli::DefaultRouteInterface(root_), "wwan0")
      << "IPv6's lowest metric, not lo's reject";
  copy("route", "route");
  EXPECT_EQ(tevcli::DefaultRouteInterface(root_), "enp3s0") << "IPv4's lowest metric that is up";
  copy("route-no-default", "route");
  EXPECT_EQ(tevcli::DefaultRouteInterface(root_), "wwan0");
}

// net.default.* follows the route from one read to the next, with the rate
// of the interface it goes through now; disk.root is there without a
// block device at /, and uptime is read.
TEST_F(ProcTree, DefaultRouteDiskRootAndUptime) {
  // Writes a table with one row; its destination and mask of zero make it the default route,
  // through the interface given.
  const auto route = [this](const char* iface) {
    write("net/route",
          std::string("Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n") + iface +
              "\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n");
  };
  // Sets the bytes received by both interfaces at once; those sent stay zero.
  const auto dev = [this](int eth, int wlan) {
    write("net/dev", "h\nh\n  eth0: " + std::to_string(eth) + " 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0\n" +
                         "  wlan0: " + std::to_string(wlan) + " 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0\n");
  };
  write("mounts", "tmpfs /tmp tmpfs rw 0 0\n");
  write("uptime", "273906.25 1000000.00\n");
  tevcli::SystemSensors sensors(root_);
  route("eth0");
  dev(0, 0);
  SensorMap first;
  sensors.read(1000000, first);
  EXPECT_EQ(first.at("net.default.interface").text, "eth0");
  EXPECT_FALSE(NumberOf(first, "net.default.rx_rate"));
  EXPECT_DOUBLE_EQ(*NumberOf(first, "uptime"), 273906.25);
  EXPECT_TRUE(NumberOf(first, "disk.root.used_percent"))
      << "the filesystem at /, whatever holds it";

  // Both counters grow, by different amounts: eth0's 1024 bytes in 1 s make 1 KiB/s, where wlan0's
  // would make 4, so a rate taken from the wrong interface shows.
  dev(1024, 4096);
  SensorMap second;
  sensors.read(2000000, second);
  EXPECT_DOUBLE_EQ(*NumberOf(second, "net.default.rx_rate"), 1.0);

  route("wlan0");  // the cable pulled: the route goes through Wi-Fi now
  // wlan0 went from 4096 to 8192, so 4 KiB/s is right. That needs wlan0's count from the read
  // before, when it was not yet the default; eth0's old count would give 8192 - 1024 = 7168 bytes,
  // or 7.
  dev(2048, 8192);
  SensorMap third;
  sensors.read(3000000, third);
  EXPECT_EQ(third.at("net.default.interface").text, "wlan0");
  EXPECT_EQ(third.at("net.default.rx_rate").label, "default route (wlan0) received");
  EXPECT_DOUBLE_EQ(*NumberOf(third, "net.default.rx_rate"), 4.0);

  write("net/route", "Iface\tDestination\n");  // no route at all
  SensorMap fourth;
  sensors.read(4000000, fourth);
  // The entry stays in the list and is marked missing, so at() does not throw here.
  EXPECT_TRUE(fourth.at("net.default.interface").missing());
  EXPECT_FALSE(NumberOf(fourth, "net.default.rx_rate"));
}

TEST_F(ProcTree, UnreadableFilesGiveMissingValuesNotWrongOnes) {
  // Total less available would be -1000 kB. No other file is written, so the remaining values have
  // nothing to be read from.
  write("meminfo", "MemTotal: 1000 kB\nMemAvailable: 2000 kB\n");  // more available than there is
  tevcli::SystemSensors sensors(root_);
  SensorMap readings;
  sensors.read(0, readings);
  // A first read has no load in any case; the second shows that it is the absent file that keeps
  // cpu.load missing.
  sensors.read(1000000, readings);
  for (const char* name :
       {"cpu.load", "mem.used_percent", "mem.used", "mem.swap_used_percent", "uptime"}) {
    EXPECT_FALSE(NumberOf(readings, name)) << name;
  }
}

TEST(CpuTemperature, PickedFromTheChipsThatCarryIt) {
  struct Case {
    std::vector<std::string> names;
    std::string picked;
  };
  // A whole package goes before a single core, tdie before tctl, and tctl before one die's tccd1.
  // Board and disk temperatures alone give an empty name rather than a wrong guess.
  const Case cases[] = {
      {{"acpitz.temp1", "coretemp.core_0", "coretemp.package_id_0"}, "coretemp.package_id_0"},
      {{"k10temp.tctl", "k10temp.tccd1"}, "k10temp.tctl"},
      {{"k10temp.tctl", "k10temp.tdie"}, "k10temp.tdie"},
      {{"zenpower.tctl", "nvme.composite"}, "zenpower.tctl"},
      {{"cpu_thermal.temp1", "gpu_thermal.temp1"}, "cpu_thermal.temp1"},
      {{"acpitz.temp1", "it8686.cputin"}, "it8686.cputin"},
      {{"acpitz.temp1", "nvme.composite"}, ""},
  };
  for (const Case& c : cases) {
    SensorMap readings;
    // Every reading has the same 40 degrees, so the choice can rest on the names alone.
    for (const std::string& name : c.names) readings[name] = {name, "°C", "", 40.0, {}};
    EXPECT_EQ(tevcli::PickCpuTemperature(readings), c.picked) << c.names.front();
  }
}

// What the chips' inputs read, judged apart from libsensors: a fault flag
// that is set makes no reading, one that is clear (or missing) leaves it; a
// second chip of a driver and a label met twice get names of their own.
TEST(ChipReadings, FaultFlagsAndNames) {
  using tevcli::ChipInput;
  // After its name, label and unit, an input has its value and then its fault flag. 0.0 is a clear
  // flag, 1.0 a set one and nullopt no flag at all; temp4 has a clear flag but no value.
  const std::vector<tevcli::Chip> chips = {
      {"coretemp",
       "coretemp-isa-0000",
       {
           ChipInput{"temp1", "Package id 0", "°C", 47.5, 0.0},
           ChipInput{"temp2", "Core 0", "°C", 45.0, std::nullopt},
           ChipInput{"temp3", "Core 1", "°C", 126.0, 1.0},
           ChipInput{"temp4", "Core 2", "°C", std::nullopt, 0.0},
       }},
      {"nvme", "nvme-pci-0100", {ChipInput{"temp1", "Composite", "°C", 38.0, std::nullopt}}},
      {"nvme", "nvme-pci-0200", {ChipInput{"temp1", "Composite", "°C", 41.0, std::nullopt}}},
      {"board",
       "board-isa-0290",
       {ChipInput{"fan1", "Fan", "RPM", 1200.0, std::nullopt},
        ChipInput{"fan2", "fan", "RPM", 900.0, std::nullopt}}},
  };
  SensorMap readings;
  tevcli::AddChipReadings(chips, readings);
  // Labels are lower-cased with underscores for spaces, so "Fan" and "fan" meet as board.fan and
  // the second gets a 2. The second nvme chip gets _1 on the chip's part of the name.
  const std::pair<const char*, std::optional<double>> expected[] = {
      {"coretemp.package_id_0", 47.5},
      {"coretemp.core_0", 45.0},
      {"coretemp.core_1", std::nullopt},  // faulty: 126 °C is no reading
      {"coretemp.core_2", std::nullopt},
      {"nvme.composite", 38.0},
      {"nvme_1.composite", 41.0},
      {"board.fan", 1200.0},
      {"board.fan2", 900.0},
  };
  // The count is checked as well as the names, so a reading too many is found.
  EXPECT_EQ(readings.size(), std::size(expected));
  for (const auto& [name, number] : expected) EXPECT_EQ(NumberOf(readings, name), number) << name;
  EXPECT_EQ(readings.at("nvme_1.composite").source, "libsensors nvme-pci-0200");
  EXPECT_EQ(readings.at("coretemp.package_id_0").label, "Package id 0");
  EXPECT_EQ(readings.at("board.fan").unit, "RPM");
}

// A made-up monitoring tree in place of the machine's: a tmpfs over
// /sys/class in a mount namespace of the child's own (libsensors wants /sys
// itself to stay sysfs).
bool MountMonitoringTree() {
  // This must come first: mounting before the process has its own namespace would cover the
  // machine's real /sys/class.
  if (unshare(CLONE_NEWNS) != 0) return false;
  // Where / is a shared mount, as is common, a mount made in the new namespace would still spread
  // back to the old one until the tree is made private.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("tmpfs", "/sys/class", "tmpfs", 0, nullptr) != 0) return false;
  const std::string hwmon = "/sys/class/hwmon/";
  // Temperatures and voltages are in thousandths, so 47500 is 47.5 °C and 1024 is 1.024 V; fan
  // speeds are whole RPM. hwmon2 has no label files, and one nvme input holds no number.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"hwmon0/name", "coretemp\n"},
      {"hwmon0/temp1_input", "47500\n"},
      {"hwmon0/temp1_label", "Package id 0\n"},
      {"hwmon0/temp1_fault", "0\n"},
      {"hwmon0/temp2_input", "45000\n"},
      {"hwmon0/temp2_label", "Core 0\n"},
      {"hwmon0/temp3_input", "127000\n"},
      {"hwmon0/temp3_label", "Core 1\n"},
      {"hwmon0/temp3_fault", "1\n"},
      {"hwmon1/name", "nvme\n"},
      {"hwmon1/temp1_input", "not a number\n"},
      {"hwmon1/temp1_label", "Composite\n"},
      {"hwmon2/name", "boardmon\n"},
      {"hwmon2/fan1_input", "1200\n"},
      {"hwmon2/in0_input", "1024\n"},
  };
  try {
    for (const auto& [name, text] : files) {
      std::filesystem::create_directories(std::filesystem::path(hwmon + name).parent_path());
      WriteWhole(hwmon + name, text);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

TEST(HardwareMonitors, ReadThroughLibsensorsFromAMadeUpTree) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root: the made-up monitoring tree is mounted over /sys/class in a "
                    "private mount namespace";
  }
  const std::string dir = ScratchDir();
  RunControl control;
  control.inChild = MountMonitoringTree;
  const ToolRun run = RunTool({"--json", "sensors"}, dir, control);
  // Removed before the assertion, which leaves the test at once when it fails.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto has = [&run](const std::string& line) {
    return run.out.find(line) != std::string::npos;
  };
  EXPECT_TRUE(has(
      R"({"name": "coretemp.package_id_0", "label": "Package id 0", "value": 47.5, "unit": "°C"})"))
      << run.out;
  EXPECT_TRUE(has(R"({"name": "coretemp.core_0", "label": "Core 0", "value": 45, "unit": "°C"})"));
  EXPECT_TRUE(has(R"({"name": "coretemp.core_1", "label": "Core 1", "value": null, "unit": "°C"})"))
      << "an input whose fault flag is set is missing";
  // The package's 47.5 is given again under cpu.temp, chosen from the chips read here.
  EXPECT_TRUE(
      has(R"({"name": "cpu.temp", "label": "CPU temperature", "value": 47.5, "unit": "°C"})"));
  EXPECT_TRUE(
      has(R"({"name": "nvme.composite", "label": "Composite", "value": null, "unit": "°C"})"))
      << "an input that cannot be read is missing";
  // Without a label file the input's own name, fan1 or in0, is the label.
  EXPECT_TRUE(has(R"({"name": "boardmon.fan1", "label": "fan1", "value": 1200, "unit": "RPM"})"));
  EXPECT_TRUE(has(R"({"name": "boardmon.in0", "label": "in0", "value": 1.024, "unit": "V"})"));
}

// This runs on the machine's real sensors, so patterns are matched rather than values. A number is
// demanded for cpu.load, which a single first read would not give.
TEST(SensorsVerb, ListsNameValueAndSourceOnePerLine) {
  const std::string dir = ScratchDir();
  const ToolRun run = RunTool({"sensors"}, dir);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      std::regex_search(run.out, std::regex(R"((^|\n)cpu\.load +[0-9]+\.[0-9] % +/proc/stat\n)")))
      << run.out;
  EXPECT_TRUE(
      std::regex_search(run.out, std::regex(R"(\ntime +[0-2][0-9]:[0-5][0-9] +local time\n)")));
  EXPECT_TRUE(
      std::regex_search(run.out, std::regex(R"(\nmem\.used_percent +[0-9.]+ % +/proc/meminfo\n)")));
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tevdashtest
