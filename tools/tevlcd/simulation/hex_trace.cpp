/*
 * Prints USB events as text, a heading for each event and then its bytes in hex. PrintHexTrace
 * chooses for each event between a dump that folds repeated lines and a short one that ends in a
 * hash; both leave the layout of a line to PrintLine. Events come out in the order given, without
 * sorting, and nothing is carried over from one to the next.
 */
#include "simulation/hex_trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tevcli {
namespace {

// PrintLine's buffer and its gap before the ninth byte are laid out for 16: with an eight-digit
// offset a full line takes 13 + 48 + 1 + 3 + 16 = 81 of the 128 characters.
constexpr std::size_t kBytesPerLine = 16;
// A shortened frame shows this many bytes from its start, and one line from
// its end; a frame no longer than that is shown whole.
constexpr std::size_t kShortHeadBytes = 2 * kBytesPerLine;

const char* KindName(UsbEvent::Kind kind) {
  switch (kind) {
    case UsbEvent::Kind::HidOut:
      return "HID report out";
    case UsbEvent::Kind::HidIn:
      return "HID report in";
    case UsbEvent::Kind::BulkOut:
      return "bulk transfer out";
  }
  return "?";
}

// `count` must be 1 to kBytesPerLine. A shorter line is padded with blanks in the hex part, so
// that its character column lines up with the full lines above.
void PrintLine(const std::uint8_t* bytes, std::size_t offset, std::size_t count,
               std::ostream& out) {
  char text[128];
  int used = std::snprintf(text, sizeof text, "    %08zx ", offset);
  for (std::size_t i = 0; i < kBytesPerLine; ++i) {
    if (i == 8) text[used++] = ' ';
    used += i < count ? std::snprintf(text + used, sizeof text - used, " %02x", bytes[i])
                      : std::snprintf(text + used, sizeof text - used, "   ");
  }
  used += std::snprintf(text + used, sizeof text - used, "  |");
  for (std::size_t i = 0; i < count; ++i) {
    text[used++] = bytes[i] >= 0x20 && bytes[i] < 0x7f ? static_cast<char>(bytes[i]) : '.';
  }
  // The characters written one by one overwrite the terminator that snprintf left, so the length
  // has to be passed along.
  out << std::string(text, used) << "|\n";
}

// FNV-1a, 64 bits: enough to tell two frames apart in a trace.
std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// A frame's first and last bytes and a hash of all of them.
void PrintShortDump(const std::vector<std::uint8_t>& bytes, std::ostream& out) {
  for (std::size_t offset = 0; offset < kShortHeadBytes; offset += kBytesPerLine) {
    PrintLine(bytes.data() + offset, offset, kBytesPerLine, out);
  }
  out << "    ...\n";
  // Needs at least one full line of bytes, which the caller's size check ensures. The offset need
  // not be a multiple of 16: a frame of 100 bytes ends with the line at 84, printed as 00000054.
  const std::size_t tail = bytes.size() - kBytesPerLine;
  PrintLine(bytes.data() + tail, tail, kBytesPerLine, out);
  char hash[64];
  std::snprintf(hash, sizeof hash, "    fnv-1a 64 of all %zu bytes: %016llx\n", bytes.size(),
                static_cast<unsigned long long>(Fnv1a64(bytes)));
  out << hash;
}

void PrintDump(const std::vector<std::uint8_t>& bytes, std::ostream& out) {
  bool elided = false;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kBytesPerLine) {
    const std::size_t count = std::min(kBytesPerLine, bytes.size() - offset);
    const std::uint8_t* line = bytes.data() + offset;
    // Only full lines are folded, so a short last line is always printed. The test for offset 0
    // comes first because there is no line before it to compare with.
    const bool sameAsBefore = offset > 0 && count == kBytesPerLine &&
                              std::memcmp(line, line - kBytesPerLine, kBytesPerLine) == 0;
    if (sameAsBefore) {
      if (!elided) out << "    *\n";
      elided = true;
      continue;
    }
    elided = false;
    PrintLine(line, offset, count, out);
  }
}

}  // namespace

void PrintHexTrace(const std::vector<UsbEvent>& traffic, bool fullFrames, std::ostream& out) {
  for (const UsbEvent& event : traffic) {
    char heading[128];
    std::snprintf(heading, sizeof heading, "%10llu.%03llu ms  panel %d  %s  ep 0x%02x  %zu bytes",
                  static_cast<unsigned long long>(event.atMicros / 1000),
                  static_cast<unsigned long long>(event.atMicros % 1000), event.panel,
                  KindName(event.kind), event.endpoint, event.bytes.size());
    out << heading << "\n";
    // A frame of 48 bytes is still shown whole; one of 49 is shortened to bytes 0 to 31 and 33 to
    // 48, so head and tail never overlap.
    const bool shorten = !fullFrames && event.kind == UsbEvent::Kind::BulkOut &&
                         event.bytes.size() > kShortHeadBytes + kBytesPerLine;
    if (shorten) {
      PrintShortDump(event.bytes, out);
    } else {
      PrintDump(event.bytes, out);
    }
  }
}

}  // namespace tevcli
