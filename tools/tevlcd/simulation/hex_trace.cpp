#include "simulation/hex_trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tevcli {
namespace {

constexpr std::size_t kBytesPerLine = 16;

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
  out << std::string(text, used) << "|\n";
}

void PrintDump(const std::vector<std::uint8_t>& bytes, std::ostream& out) {
  bool elided = false;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kBytesPerLine) {
    const std::size_t count = std::min(kBytesPerLine, bytes.size() - offset);
    const std::uint8_t* line = bytes.data() + offset;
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

void PrintHexTrace(const std::vector<UsbEvent>& traffic, std::ostream& out) {
  for (const UsbEvent& event : traffic) {
    char heading[128];
    std::snprintf(heading, sizeof heading, "%10llu.%03llu ms  panel %d  %s  ep 0x%02x  %zu bytes",
                  static_cast<unsigned long long>(event.atMicros / 1000),
                  static_cast<unsigned long long>(event.atMicros % 1000), event.panel,
                  KindName(event.kind), event.endpoint, event.bytes.size());
    out << heading << "\n";
    PrintDump(event.bytes, out);
  }
}

}  // namespace tevcli
