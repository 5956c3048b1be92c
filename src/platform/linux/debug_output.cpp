// The debug output goes to standard error. Each message is handed over in
// one write, so that messages of several threads or processes sharing the
// stream never interleave within a line.
//
// A message can carry bytes that came from a device (the firmware version is
// copied from the panel as it stands). A debugger shows such bytes as data,
// but a terminal would obey them as control sequences, so every byte outside
// printable ASCII is written as \xHH and a backslash as \\. The newline that
// ends a message stays a newline. The message itself is not changed.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

// Room for a whole message of the library (at most 1023 characters) with
// every byte escaped.
constexpr std::size_t kEscapedSize = 4 * 1024 + 1;

void WriteWhole(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written < 0 && errno == EINTR) continue;
    // A pipe may take a long message in parts; anything else drops it.
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Appends `byte` to `out` as it is safe to show; returns the characters used.
std::size_t EscapeByte(unsigned char byte, bool endsMessage, char* out) {
  static const char kHex[] = "0123456789abcdef";
  if (byte == '\n' && endsMessage) {
    out[0] = '\n';
    return 1;
  }
  if (byte == '\\') {
    out[0] = '\\';
    out[1] = '\\';
    return 2;
  }
  if (byte >= 0x20 && byte < 0x7F) {
    out[0] = static_cast<char>(byte);
    return 1;
  }
  out[0] = '\\';
  out[1] = 'x';
  out[2] = kHex[byte >> 4];
  out[3] = kHex[byte & 0xF];
  return 4;
}

}  // namespace

void WINAPI OutputDebugStringA(const char* text) {
  if (text == nullptr) return;
  const std::size_t length = std::strlen(text);
  char escaped[kEscapedSize];
  std::size_t used = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // A longer text than any message of the library goes out in pieces.
    if (used + 4 > sizeof escaped) {
      WriteWhole(escaped, used);
      used = 0;
    }
    used += EscapeByte(static_cast<unsigned char>(text[i]), i + 1 == length, escaped + used);
  }
  WriteWhole(escaped, used);
}
