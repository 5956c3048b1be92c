// The simulated traffic as a packet capture in the Linux usbmon format
// (DLT_USB_LINUX_MMAPPED, 64-byte headers) that Wireshark and tshark open,
// written through libpcap as the run goes: what has been appended is in the
// file, so a long run's capture can be read while it grows and nothing of it
// is kept in memory.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/usb_traffic.h"

namespace tevcli {

class PcapWriter {
 public:
  // Creates `path` with the file header. Throws ToolError naming the file and
  // the reason when it cannot be written.
  explicit PcapWriter(const std::string& path);
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;

  // A submission and a completion record for each report or transfer, as a
  // kernel capture has them, stamped with its virtual time; flushed to the
  // file before it returns. Throws ToolError when the file cannot be written.
  void append(const std::vector<UsbEvent>& traffic);
  // Flushes and closes the file; throws ToolError when what was appended did
  // not all reach it.
  void close();

 private:
  void dump(const UsbEvent& event, char type);

  std::string path_;
  pcap_t* link_ = nullptr;  // a dead handle: the link type and the snap length of the file
  pcap_dumper_t* dumper_ = nullptr;
  std::uint64_t nextUrbId_ = 1;
  std::vector<std::uint8_t> record_;  // one record at a time, reused
};

}  // namespace tevcli
