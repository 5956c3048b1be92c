// Paths cross the platform calls as wide strings, as on Windows. The paths
// this backend gives out are plain ASCII (device nodes and sysfs names), so
// the conversion is one character for one.
#pragma once

#include <string>

inline std::wstring WideFromAscii(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// False for a character outside ASCII: no path of this backend has one.
inline bool AsciiFromWide(const wchar_t* text, std::string* out) {
  out->clear();
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    if (*c < 1 || *c > 0x7F) return false;
    out->push_back(static_cast<char>(*c));
  }
  return true;
}
