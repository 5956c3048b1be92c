#include "simulation/pcap_writer.h"

#include <pcap/usb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/tool_error.h"

namespace tevcli {
namespace {

constexpr std::size_t kUsbmonHeaderSize = sizeof(pcap_usb_header_mmapped);
static_assert(kUsbmonHeaderSize == 64, "usbmon's mmapped header is 64 bytes");
// Longer transfers are cut to this in the file; their full length stays in
// the record and in the usbmon header.
constexpr int kSnapLength = 1 << 24;
constexpr std::uint16_t kBus = 1;
constexpr std::uint8_t kFirstDeviceAddress = 2;  // address 1 is the root hub

// The status of a request still in flight: -EINPROGRESS.
constexpr std::int32_t kInProgress = -EINPROGRESS;

std::string CannotWrite(const std::string& path, int error) {
  return "cannot write the capture to '" + path + "': " + std::strerror(error != 0 ? error : EIO);
}

// pcap_dump reports nothing itself: a short write shows in the stream.
bool Flushed(pcap_dumper_t* dumper) {
  return pcap_dump_flush(dumper) == 0 && std::ferror(pcap_dump_file(dumper)) == 0;
}

}  // namespace

PcapWriter::PcapWriter(const std::string& path) : path_(path) {
  // Microsecond timestamps, in this machine's byte order, as a kernel
  // capture taken here would have them; the usbmon headers follow it.
  link_ = pcap_open_dead(DLT_USB_LINUX_MMAPPED, kSnapLength);
  if (link_ == nullptr) throw ToolError(CannotWrite(path, ENOMEM));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    const int error = errno;
    pcap_close(link_);
    throw ToolError(CannotWrite(path, error));
  }
  // Takes the file over, and closes it when it fails.
  dumper_ = pcap_dump_fopen(link_, file);
  if (dumper_ == nullptr) {
    const std::string reason = pcap_geterr(link_);
    pcap_close(link_);
    throw ToolError("cannot write the capture to '" + path + "': " + reason);
  }
}

PcapWriter::~PcapWriter() {
  if (dumper_ != nullptr) pcap_dump_close(dumper_);
  pcap_close(link_);
}

// One usbmon record. The data travels with the record of its own direction:
// an OUT transfer's bytes with the submission (host to device), an IN
// transfer's with the completion (device to host); the other record carries
// the length alone and the tag '<' where the data would be.
void PcapWriter::dump(const UsbEvent& event, char type) {
  const bool out = (event.endpoint & URB_TRANSFER_IN) == 0;
  const bool withData = (type == URB_SUBMIT) == out;
  const std::uint32_t length = static_cast<std::uint32_t>(event.bytes.size());
  const std::uint32_t captured =
      withData ? std::min<std::uint32_t>(length, kSnapLength - kUsbmonHeaderSize) : 0;
  const bool bulk = event.kind == UsbEvent::Kind::BulkOut;

  pcap_usb_header_mmapped header;
  std::memset(&header, 0, sizeof header);  // no setup packet, no isochronous counts
  header.id = nextUrbId_;
  header.event_type = static_cast<std::uint8_t>(type);
  header.transfer_type = bulk ? URB_BULK : URB_INTERRUPT;
  header.endpoint_number = event.endpoint;
  header.device_address = static_cast<std::uint8_t>(kFirstDeviceAddress + event.panel);
  header.bus_id = kBus;
  header.setup_flag = '-';
  header.data_flag = withData ? 0 : '<';
  header.ts_sec = static_cast<std::int64_t>(event.atMicros / 1000000);
  header.ts_usec = static_cast<std::int32_t>(event.atMicros % 1000000);
  // A submission's status is -EINPROGRESS, as the kernel reports it.
  header.status = type == URB_SUBMIT ? kInProgress : 0;
  // The requested length at submission, the length done at completion: the
  // same here, since every simulated transfer completes whole.
  header.urb_len = length;
  header.data_len = captured;
  header.interval = bulk ? 0 : 1;

  record_.resize(kUsbmonHeaderSize + captured);
  std::memcpy(record_.data(), &header, kUsbmonHeaderSize);
  if (captured > 0) std::memcpy(record_.data() + kUsbmonHeaderSize, event.bytes.data(), captured);

  pcap_pkthdr packet = {};
  packet.ts.tv_sec = static_cast<time_t>(header.ts_sec);
  packet.ts.tv_usec = header.ts_usec;
  packet.caplen = static_cast<bpf_u_int32>(record_.size());
  packet.len = static_cast<bpf_u_int32>(kUsbmonHeaderSize + (withData ? length : 0));
  pcap_dump(reinterpret_cast<u_char*>(dumper_), &packet, record_.data());
}

void PcapWriter::append(const std::vector<UsbEvent>& traffic) {
  if (dumper_ == nullptr) throw ToolError("the capture '" + path_ + "' is closed");
  errno = 0;
  for (const UsbEvent& event : traffic) {
    dump(event, URB_SUBMIT);
    dump(event, URB_COMPLETE);
    ++nextUrbId_;
  }
  if (!Flushed(dumper_)) throw ToolError(CannotWrite(path_, errno));
}

void PcapWriter::close() {
  if (dumper_ == nullptr) return;
  errno = 0;
  const bool flushed = Flushed(dumper_);
  const int error = errno;
  pcap_dump_close(dumper_);
  dumper_ = nullptr;
  if (!flushed) throw ToolError(CannotWrite(path_, error));
}

}  // namespace tevcli
