// What the Windows test host reports: one line per check, and the markers
// that place each step in the debugger output, where the library's messages
// appear too.
#pragma once

#include <string>

class CheckLog {
 public:
  // Prints the outcome; a failed check prints what was wrong.
  void Check(bool passed, const std::string& name, const std::string& detail = "");
  int failures() const { return failures_; }
  int passes() const { return passes_; }

 private:
  int failures_ = 0;
  int passes_ = 0;
};

// Writes "[tevlcd-host] <step>\n" to the debugger output, so that the
// captured output shows which step each library message belongs to.
void MarkStep(const std::string& step);

// Checks against the library loaded from `dllPath` as a host loads it.
void RunExportedEntryChecks(const char* dllPath, CheckLog& log);

// Checks of the library's own enumeration, linked into the host, against the
// HID devices of the system it runs on.
void RunEnumerationChecks(CheckLog& log);
