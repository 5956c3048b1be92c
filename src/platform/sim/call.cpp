#include "platform/sim/call.h"

#include <cstdio>
#include <utility>

namespace tevsim {

Call::Call(const char* operation, std::string arguments, CallTarget target)
    : operation_(operation),
      at_(Sim().now),
      arguments_(std::move(arguments)),
      faults_(Sim().beforeCall(operation, target)) {}

Call::~Call() {
  Sim().trace.push_back(
      TraceEvent{at_, operation_, std::move(arguments_), std::move(result_), std::move(data_)});
}

BOOL Call::fail(DWORD error) {
  Sim().lastError = error;
  result_ = FailText(error);
  return FALSE;
}

BOOL Call::succeed() {
  result_ = "TRUE";
  return TRUE;
}

HANDLE Call::failHandle(HANDLE failure, DWORD error) {
  Sim().lastError = error;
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

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string HandleText(HANDLE handle) {
  if (handle == nullptr) return "NULL";
  if (handle == INVALID_HANDLE_VALUE) return "INVALID_HANDLE_VALUE";
  return Hex(reinterpret_cast<std::uintptr_t>(handle));
}

std::string PathText(const std::wstring& path) {
  // UTF-8, so that a path reads as it does on Windows.
  std::string text;
  for (wchar_t c : path) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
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
  return path == nullptr ? "(null)" : PathText(std::wstring(path));
}

std::string GuidText(const GUID& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string FailText(DWORD error) { return "FALSE err=" + std::to_string(error); }

std::vector<std::uint8_t> Bytes(const void* data, std::size_t length) {
  if (data == nullptr) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

}  // namespace tevsim
