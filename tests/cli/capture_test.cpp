// The traffic of a simulated run as others see it: the capture file read by
// tshark, and the hex trace.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "cli_test.h"

namespace tevclitest {
namespace {

// usbmon transfer types as tshark prints usb.transfer_type.
constexpr const char* kInterrupt = "0x01";
constexpr const char* kBulk = "0x03";

// One line of tshark's fields: who sent the record, to whom, and what it is.
struct CaptureRecord {
  std::string source, destination, urbType, transferType, dataLength;
  bool operator<(const CaptureRecord& o) const {
    return std::tie(source, destination, urbType, transferType, dataLength) <
           std::tie(o.source, o.destination, o.urbType, o.transferType, o.dataLength);
  }
  bool operator==(const CaptureRecord& o) const { return !(*this < o) && !(o < *this); }
};

void PrintTo(const CaptureRecord& r, std::ostream* os) {
  *os << r.source << " -> " << r.destination << " " << r.urbType << " " << r.transferType
      << " data " << r.dataLength;
}

// As a kernel capture shows it, every transfer is a submission and a
// completion; the data goes with the record of its own direction: host to
// panel for the output reports and the frame, panel to host for the input
// report.
TEST_F(CliTest, TsharkShowsEveryTransferWithItsDirectionEndpointAndData) {
  const int panels = 2;
  const ProcessResult result =
      run({"--simulate", std::to_string(panels), "--pcap", "traffic.pcap", "fill", "red", "--all"});
  ASSERT_EQ(result.status, 0) << Said(result);

  const ProcessResult tshark =
      RunProcess("tshark",
                 {"-r", path("traffic.pcap"), "-T", "fields", "-E", "separator=,", "-e",
                  "usb.device_address", "-e", "usb.src", "-e", "usb.dst", "-e", "usb.urb_type",
                  "-e", "usb.transfer_type", "-e", "usb.data_len"},
                 dir_);
  ASSERT_EQ(tshark.status, 0) << "is tshark installed?\n" << Said(tshark);

  std::map<std::string, std::map<CaptureRecord, int>> byDevice;
  std::vector<CaptureRecord> inOrder;
  std::istringstream lines(tshark.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string device;
    CaptureRecord r;
    std::getline(fields, device, ',');
    std::getline(fields, r.source, ',');
    std::getline(fields, r.destination, ',');
    std::getline(fields, r.urbType, ',');
    std::getline(fields, r.transferType, ',');
    std::getline(fields, r.dataLength, ',');
    ++byDevice[device][r];
    inOrder.push_back(r);
  }
  // Each completion comes right after its submission, the other way round.
  ASSERT_EQ(inOrder.size() % 2, 0u) << tshark.out;
  for (std::size_t i = 0; i < inOrder.size(); i += 2) {
    EXPECT_EQ(inOrder[i].urbType, "'S'") << "record " << i + 1;
    EXPECT_EQ(inOrder[i + 1].urbType, "'C'") << "record " << i + 2;
    EXPECT_EQ(inOrder[i].source, inOrder[i + 1].destination) << "record " << i + 1;
    EXPECT_EQ(inOrder[i].destination, inOrder[i + 1].source) << "record " << i + 1;
  }
  ASSERT_EQ(byDevice.size(), std::size_t(panels)) << tshark.out;

  // Each panel's first frame: the start-up sequence (0xD0, answered with one
  // input report, then 0x51 and 0x7F), the frame over bulk, then 0x7F again.
  const PanelSize& panel = SimulatedPanelSize();
  const std::string frameLength = std::to_string(panel.width * panel.height * 3);
  for (const auto& [device, records] : byDevice) {
    const std::string hidOut = "1." + device + ".2", in = "1." + device + ".1";
    const std::map<CaptureRecord, int> expected = {
        {{"host", hidOut, "'S'", kInterrupt, "65"}, 4},
        {{hidOut, "host", "'C'", kInterrupt, "0"}, 4},
        {{"host", in, "'S'", kInterrupt, "0"}, 1},
        {{in, "host", "'C'", kInterrupt, "65"}, 1},
        // The bulk OUT endpoint is 0x01: address and endpoint as "1.D.1".
        {{"host", in, "'S'", kBulk, frameLength}, 1},
        {{in, "host", "'C'", kBulk, "0"}, 1}};
    EXPECT_EQ(records, expected) << "device " << device << "\n" << tshark.out;
  }
}

TEST_F(CliTest, TraceDumpsEveryReportAndTransfer) {
  std::vector<std::uint8_t> bytes(20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  std::ofstream(path("count.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const ProcessResult result =
      run({"--simulate", "1", "--trace", "-", "raw", path("count.bin"), "--force"});
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_NE(result.err.find("bulk transfer out  ep 0x01  20 bytes\n"
                            "    00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f"),
            std::string::npos)
      << Said(result);
  EXPECT_NE(result.err.find("    00000010  10 11 12 13 "), std::string::npos) << Said(result);
  EXPECT_NE(result.err.find("HID report out  ep 0x02  65 bytes\n    00000000  ec "),
            std::string::npos)
      << Said(result);
  EXPECT_NE(result.err.find("HID report in  ep 0x81  65 bytes"), std::string::npos) << Said(result);
}

}  // namespace
}  // namespace tevclitest
