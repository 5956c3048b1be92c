// The traffic of a simulated run as others see it: the capture file read by
// tshark, and the hex trace.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "cli_test.h"

namespace tevclitest {
namespace {

// usbmon transfer types as tshark prints usb.transfer_type.
constexpr const char* kInterrupt = "0x01";
constexpr const char* kBulk = "0x03";

TEST_F(CliTest, TsharkReadsEveryReportAndTransferFromTheCapture) {
  const int panels = 2;
  const ProcessResult result =
      run({"--simulate", std::to_string(panels), "--pcap", "traffic.pcap", "fill", "red", "--all"});
  ASSERT_EQ(result.status, 0) << Said(result);

  const ProcessResult tshark = RunProcess(
      "tshark",
      {"-r", path("traffic.pcap"), "-T", "fields", "-E", "separator=,", "-e", "usb.device_address",
       "-e", "usb.transfer_type", "-e", "usb.endpoint_address.direction", "-e", "usb.data_len"},
      dir_);
  ASSERT_EQ(tshark.status, 0) << "is tshark installed?\n" << Said(tshark);

  // (device, transfer type, direction, data length) -> records.
  std::map<std::tuple<std::string, std::string, std::string, std::string>, int> records;
  std::istringstream lines(tshark.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string device, type, direction, length;
    std::getline(fields, device, ',');
    std::getline(fields, type, ',');
    std::getline(fields, direction, ',');
    std::getline(fields, length, ',');
    ++records[{device, type, direction, length}];
  }

  // Each panel's first frame: the start-up sequence (0xD0, answered with one
  // input report, then 0x51 and 0x7F), the frame over bulk, then 0x7F again.
  const PanelSize& panel = SimulatedPanelSize();
  const std::string frameLength = std::to_string(panel.width * panel.height * 3);
  std::map<std::tuple<std::string, std::string, std::string, std::string>, int> expected;
  std::set<std::string> devices;
  for (const auto& [key, count] : records) devices.insert(std::get<0>(key));
  ASSERT_EQ(devices.size(), std::size_t(panels)) << tshark.out;
  for (const std::string& device : devices) {
    expected[{device, kInterrupt, "0", "65"}] = 4;
    expected[{device, kInterrupt, "1", "65"}] = 1;
    expected[{device, kBulk, "0", frameLength}] = 1;
  }
  EXPECT_EQ(records, expected) << tshark.out;
}

TEST_F(CliTest, TraceDumpsEveryReportAndTransfer) {
  std::vector<std::uint8_t> bytes(20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  std::ofstream(path("count.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const ProcessResult result = run({"--simulate", "1", "--trace", "raw", path("count.bin")});
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_NE(result.out.find("bulk transfer out  ep 0x01  20 bytes\n"
                            "    00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f"),
            std::string::npos)
      << Said(result);
  EXPECT_NE(result.out.find("    00000010  10 11 12 13 "), std::string::npos) << Said(result);
  EXPECT_NE(result.out.find("HID report out  ep 0x02  65 bytes\n    00000000  ec "),
            std::string::npos)
      << Said(result);
  EXPECT_NE(result.out.find("HID report in  ep 0x81  65 bytes"), std::string::npos) << Said(result);
}

}  // namespace
}  // namespace tevclitest
