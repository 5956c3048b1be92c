// One platform call as the simulated world sees it: counted for its
// operation, given the chance to meet a scripted moment or fault, and
// recorded in the trace with its result when it returns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/world_impl.h"

namespace tevsim {

std::vector<std::uint8_t> Bytes(const void* data, std::size_t length);

class Call {
 public:
  // Runs the moments and DeviceGone faults due at this call before it does
  // its work. The trace event, appended when the call returns, carries the
  // time at which it began.
  Call(const char* operation, std::string arguments, CallTarget target = {});
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  const char* operation() const { return operation_; }
  // The Error fault that makes this call fail at once, if one applies.
  const Fault* errorFault() const { return faults_.error ? &*faults_.error : nullptr; }
  // A NeverEnds fault applies: the request this call starts never ends.
  bool neverEnds() const { return faults_.neverEnds; }

  void setResult(std::string result) { result_ = std::move(result); }
  void setData(std::vector<std::uint8_t> data) {
    dataLength_ = data.size();
    data_ = std::move(data);
  }
  // The call carried `length` bytes; the trace keeps the first `kept` of them.
  void setDataHead(const void* data, std::size_t length, std::size_t kept) {
    data_ = Bytes(data, std::min(length, kept));
    dataLength_ = data != nullptr ? length : 0;
  }

  // Result helpers: each sets the traced result (and the last error where a
  // call fails) and returns the value the platform function returns.
  BOOL fail(DWORD error);
  BOOL succeed();
  HANDLE failHandle(HANDLE failure, DWORD error);
  HANDLE giveHandle(HANDLE handle);
  // Records misuse of this operation and fails with `error`.
  BOOL refuse(DWORD error, const std::string& what);
  void misuse(const std::string& what);

 private:
  const char* operation_;
  Micros at_;
  std::string arguments_;
  std::string result_;
  std::vector<std::uint8_t> data_;
  std::size_t dataLength_ = 0;
  CallFaults faults_;
};

// --- readable text for arguments and results
std::string Hex(std::uint64_t value);
std::string HandleText(HANDLE handle);
std::string PathText(const std::wstring& path);
std::string PathText(LPCWSTR path);
std::string GuidText(const GUID& guid);
std::string FailText(DWORD error);  // "FALSE err=N"

}  // namespace tevsim
