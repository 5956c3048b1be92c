/*
 * Check counts outcomes and prints them to standard output, while MarkStep writes to the debugger
 * output.
 */
#include "host_checks.h"

#include <windows.h>

#include <cstdio>

void CheckLog::Check(bool passed, const std::string& name, const std::string& detail) {
  if (passed) {
    ++passes_;
    std::printf("ok     %s\n", name.c_str());
  } else {
    ++failures_;
    std::printf("FAILED %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
  // Flushed each time so that earlier results survive a later crash.
  std::fflush(stdout);
}

void MarkStep(const std::string& step) {
  OutputDebugStringA(("[tevlcd-host] " + step + "\n").c_str());
}
