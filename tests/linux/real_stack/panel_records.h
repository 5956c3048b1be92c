// What the emulated panel received, as the device side writes it down and
// the tests read it back: one line a report or frame, stamped with a
// monotonic time that orders it as the panel took it (panel_device.cpp says
// how), in a file of the record directory, where a frame's line may follow
// lines stamped later; each frame's bytes in a file of their own beside it.
// The reports the panel sent back are written down the same way, in a file
// of their own.
//
//   <ns> hid <130 hex digits>
//   <ns> bulk <length> <frame file name, or - when the bytes were not kept>
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tevrealstack {

constexpr const char* kRecordsFile = "records";
constexpr const char* kRepliesFile = "replies";
constexpr const char* kReadyFile = "ready";
// While this file is in the record directory the panel answers nothing: the
// reports are still written down, and the host's reads find no reply.
constexpr const char* kSilentFile = "silent";
// While this file is in the record directory the panel keeps no frame's
// bytes: a frame's line names no file ("-"), so that a benchmark's thousands
// of frames cost the device side no copy and no memory.
constexpr const char* kCountOnlyFile = "count-only";
// Where the device side sets the gadget up, and the file whose contents
// bind it to a UDC (an empty line unbinds it: an unplug).
constexpr const char* kGadgetDirectory = "/sys/kernel/config/usb_gadget/panel";
constexpr std::uint16_t kVendorId = 0x0B05;
constexpr std::uint16_t kProductId = 0x1988;
constexpr std::size_t kReportBytes = 65;
constexpr std::size_t kFrameBytes = 320 * 240 * 3;

struct Record {
  std::uint64_t ns;
  enum class Kind { Hid, Bulk } kind;
  std::vector<std::uint8_t> bytes;  // the report, or the frame read back from its file
};

std::string HexOf(const std::uint8_t* bytes, std::size_t length);

// Every record in the directory, in the order of their stamps.
std::vector<Record> ReadRecords(const std::string& directory);

// Every report the panel sent back, in order.
std::vector<Record> ReadReplies(const std::string& directory);

}  // namespace tevrealstack
