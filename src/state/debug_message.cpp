#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "state/module_state.h"

void DebugMessage(const char* format, ...) {
  // The debugger gets the text as one piece; anything past 1023 characters is
  // cut, never written beyond the buffer.
  char buffer[1024] = {};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  OutputDebugStringA(buffer);
}
