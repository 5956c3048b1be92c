// The trace as text, for a test's failure message or a host's log.
#include <algorithm>
#include <cstdio>

#include "platform/sim/sim_world.h"

namespace tevsim {

namespace {

// Turns trace events into log text. formatTrace writes each event's time, call, arguments and
// result, then has DataText add the payload. Printable debug output appears as quoted text, other
// data as hex cut off after this many bytes.
constexpr std::size_t kBytesShown = 16;

bool Printable(const std::vector<std::uint8_t>& data) {
  for (std::uint8_t byte : data) {
    if ((byte < 0x20 || byte > 0x7E) && byte != '\n' && byte != '\t') return false;
  }
  return true;
}

std::string DataText(const TraceEvent& event) {
  if (event.data.empty()) return "";
  if (event.operation == "OutputDebugStringA" && Printable(event.data)) {
    std::string text(event.data.begin(), event.data.end());
    // The search resumes at the replaced spot, which now holds a backslash and an n, so it moves
    // on to the next newline and ends.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
      text.replace(at, 1, "\\n");
    }
    return "  \"" + text + "\"";
  }
  std::string text = "  [";
  char byte[4];
  for (std::size_t i = 0; i < event.data.size() && i < kBytesShown; ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", event.data[i]);
    text += byte;
  }
  // An event may hold only the head of its data, so the larger count is reported.
  const std::size_t carried = std::max(event.data.size(), event.dataLength);
  if (carried > kBytesShown) text += " ... " + std::to_string(carried) + " bytes";
  return text + "]";
}

}  // namespace

std::string formatTrace(const std::vector<TraceEvent>& events) {
  std::string text;
  char time[32];
  for (const TraceEvent& event : events) {
    // Microseconds become milliseconds with three decimals: 1234567 prints as 1234.567 ms.
    std::snprintf(time, sizeof time, "%10llu.%03llu ms  ",
                  static_cast<unsigned long long>(event.at / 1000),
                  static_cast<unsigned long long>(event.at % 1000));
    text += time + event.operation + "(" + event.arguments + ") -> " + event.result +
            DataText(event) + "\n";
  }
  return text;
}

}  // namespace tevsim
