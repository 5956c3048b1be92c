#include "simulation/pcap_writer.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "cli/tool_error.h"

namespace tevcli {
namespace {

constexpr std::uint32_t kLinkTypeUsbLinuxMmapped = 220;
constexpr std::size_t kUsbmonHeaderSize = 64;
// Longer transfers are cut to this in the file; their full length stays in
// the record and in the usbmon header.
constexpr std::uint32_t kSnapLength = 1u << 24;
constexpr std::uint16_t kBus = 1;
constexpr std::uint8_t kFirstDeviceAddress = 2;  // address 1 is the root hub

// usbmon transfer types.
constexpr std::uint8_t kInterrupt = 1;
constexpr std::uint8_t kBulk = 3;

// The status of a request still in flight: -EINPROGRESS.
constexpr std::int32_t kInProgress = -115;

// Appends `value` in little-endian order, as usbmon and this pcap file
// store their fields (the file's magic number tells the reader which order).
template <typename T>
void Put(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
  }
}

std::string FileHeader() {
  std::string h;
  Put<std::uint32_t>(h, 0xa1b2c3d4);  // microsecond timestamps
  Put<std::uint16_t>(h, 2);
  Put<std::uint16_t>(h, 4);
  Put<std::int32_t>(h, 0);   // GMT offset
  Put<std::uint32_t>(h, 0);  // timestamp accuracy
  Put<std::uint32_t>(h, kSnapLength);
  Put<std::uint32_t>(h, kLinkTypeUsbLinuxMmapped);
  return h;
}

// One usbmon record. A kernel capture writes every transfer twice: its
// submission ('S') and its completion ('C'). The data travels with the record
// of its own direction: an OUT transfer's bytes with the submission (host to
// device), an IN transfer's with the completion (device to host); the other
// record carries the length alone and the tag '<' where the data would be.
std::string Record(const UsbEvent& event, std::uint64_t urbId, char type) {
  const bool out = (event.endpoint & 0x80) == 0;
  const bool withData = (type == 'S') == out;
  const std::uint32_t length = static_cast<std::uint32_t>(event.bytes.size());
  const std::uint32_t captured =
      withData ? std::min<std::uint32_t>(length, kSnapLength - kUsbmonHeaderSize) : 0;
  const std::int64_t seconds = static_cast<std::int64_t>(event.atMicros / 1000000);
  const std::int32_t micros = static_cast<std::int32_t>(event.atMicros % 1000000);

  std::string r;
  Put<std::uint32_t>(r, static_cast<std::uint32_t>(seconds));
  Put<std::uint32_t>(r, static_cast<std::uint32_t>(micros));
  Put<std::uint32_t>(r, static_cast<std::uint32_t>(kUsbmonHeaderSize + captured));
  Put<std::uint32_t>(r, static_cast<std::uint32_t>(kUsbmonHeaderSize + (withData ? length : 0)));

  // The usbmon packet header.
  Put<std::uint64_t>(r, urbId);
  r.push_back(type);
  r.push_back(static_cast<char>(event.kind == UsbEvent::Kind::BulkOut ? kBulk : kInterrupt));
  r.push_back(static_cast<char>(event.endpoint));
  r.push_back(static_cast<char>(kFirstDeviceAddress + event.panel));
  Put<std::uint16_t>(r, kBus);
  r.push_back('-');                 // no setup packet
  r.push_back(withData ? 0 : '<');  // data present, or why not
  Put<std::int64_t>(r, seconds);
  Put<std::int32_t>(r, micros);
  // A submission's status is -EINPROGRESS, as the kernel reports it.
  Put<std::int32_t>(r, type == 'S' ? kInProgress : 0);
  // The requested length at submission, the length done at completion: the
  // same here, since every simulated transfer completes whole.
  Put<std::uint32_t>(r, length);
  Put<std::uint32_t>(r, captured);
  Put<std::uint64_t>(r, 0);  // setup bytes / isochronous counts
  Put<std::int32_t>(r, event.kind == UsbEvent::Kind::BulkOut ? 0 : 1);  // interval
  Put<std::int32_t>(r, 0);                                              // start frame
  Put<std::uint32_t>(r, 0);                                             // transfer flags
  Put<std::uint32_t>(r, 0);                                             // isochronous descriptors
  r.append(reinterpret_cast<const char*>(event.bytes.data()), captured);
  return r;
}

}  // namespace

void WritePcap(const std::vector<UsbEvent>& traffic, const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw ToolError("cannot write capture '" + path + "'");
  file << FileHeader();
  std::uint64_t urbId = 1;
  for (const UsbEvent& event : traffic) {
    file << Record(event, urbId, 'S') << Record(event, urbId, 'C');
    ++urbId;
  }
  file.close();
  if (!file) throw ToolError("cannot write capture '" + path + "'");
}

}  // namespace tevcli
