/*
 * Brackets one simulated platform call. The constructor notes the time and asks the world for the
 * faults due, the helpers set the result and hand back the value to return, and the destructor
 * appends the trace event. The free functions turn handles, paths, GUIDs and errors into the
 * trace's text.
 */
#include "platform/sim/call.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tevsim {

// Members initialise in declaration order, so at_ is read before beforeCall runs, whatever that
// does to the clock.
Call::Call(const char* operation, std::string arguments, CallTarget target)
    : operation_(operation),
      at_(Sim().now),
      arguments_(std::move(arguments)),
      faults_(Sim().beforeCall(operation, target)) {}

// Events land in order of return, not of start: a call made while another is still open is traced
// before it.
Call::~Call() {
  Sim().trace.push_back(TraceEvent{at_, operation_, std::move(arguments_), std::move(result_),
                                   std::move(data_), dataLength_});
}

BOOL Call::fail(DWORD error) {
  LastError() = error;
  result_ = FailText(error);
  return FALSE;
}

// Leaves the last error as it was.
BOOL Call::succeed() {
  result_ = "TRUE";
  return TRUE;
}

// With INVALID_HANDLE_VALUE and error 5 the trace reads "INVALID_HANDLE_VALUE err=5".
HANDLE Call::failHandle(HANDLE failure, DWORD error) {
  LastError() = error;
  result_ = HandleText(failure) + " err=" + std::to_string(error);
  return failure;
}

HANDLE Call::giveHandle(HANDLE handle) {
  result_ = HandleText(handle);
  return handle;
}

BOOL Call::refuse(DWORD error, const std::string& what) {
  misuse(what);
  return fail(error);
}

void Call::misuse(const std::string& what) {
  Sim().recordMisuse(std::string(operation_) + ": " + what);
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends `digits` hex digits of `value`, most significant first. Every call
// is traced, so this stays off the formatted-output path.
void AppendHex(std::string& text, std::uint64_t value, int digits) {
  // Four digits shift by 12, 8, 4 and 0; higher digits of the value are dropped.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    text += kHexDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string Hex(std::uint64_t value) {
  // Starting at 1 makes zero read "0x0". The limit of 16 is tested first because shifting by 64
  // bits is undefined.
  int digits = 1;
  while (digits < 16 && (value >> (digits * 4)) != 0) ++digits;
  std::string text = "0x";
  AppendHex(text, value, digits);
  return text;
}

std::string HandleText(HANDLE handle) {
  if (handle == nullptr) return "NULL";
  if (handle == INVALID_HANDLE_VALUE) return "INVALID_HANDLE_VALUE";
  return Hex(reinterpret_cast<std::uintptr_t>(handle));
}

std::string PathText(const std::wstring& path) {
  // UTF-8, so that a path reads as it does on Windows. Most calls trace a
  // path, and device paths are ASCII as a rule: those are copied in one go.
  if (std::all_of(path.begin(), path.end(), [](wchar_t c) { return c >= 0 && c < 0x80; })) {
    return std::string(path.begin(), path.end());
  }
  std::string text;
  text.reserve(path.size());
  for (wchar_t c : path) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      // For example, 0xE9 becomes the bytes C3 A9.
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

std::string PathText(LPCWSTR path) {
  // The explicit std::wstring selects the other overload; passing the pointer itself would
  // recurse.
  return path == nullptr ? "(null)" : PathText(std::wstring(path));
}

std::string GuidText(const GUID& guid) {
  std::string text;
  // 32 hex digits, four dashes and two braces.
  text.reserve(38);
  text += '{';
  AppendHex(text, guid.Data1, 8);
  text += '-';
  AppendHex(text, guid.Data2, 4);
  text += '-';
  AppendHex(text, guid.Data3, 4);
  text += '-';
  for (int i = 0; i < 8; ++i) {
    // Splits Data4 after two bytes, giving groups of 8-4-4-4-12 digits.
    if (i == 2) text += '-';
    AppendHex(text, guid.Data4[i], 2);
  }
  text += '}';
  return text;
}

std::string FailText(DWORD error) { return "FALSE err=" + std::to_string(error); }

std::vector<std::uint8_t> Bytes(const void* data, std::size_t length) {
  // Null gives an empty vector whatever the length.
  if (data == nullptr) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

}  // namespace tevsim
