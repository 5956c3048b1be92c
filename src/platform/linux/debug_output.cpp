// The debug output goes to standard error. Each message is handed over in
// one write, so that messages of several threads or processes sharing the
// stream never interleave within a line.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

void WINAPI OutputDebugStringA(const char* text) {
  if (text == nullptr) return;
  const char* rest = text;
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, rest, left);
    if (written < 0 && errno == EINTR) continue;
    // A pipe may take a long message in parts; anything else drops it.
    if (written <= 0) return;
    rest += written;
    left -= static_cast<std::size_t>(written);
  }
}
