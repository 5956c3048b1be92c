#include "debug_capture.h"

#include <windows.h>

#include <cstring>

namespace {

// The code OutputDebugStringA raises, with the text's length (terminator
// included) and its address as the two parameters.
constexpr DWORD kDebugPrint = 0x40010006;

SRWLOCK captureLock = SRWLOCK_INIT;
std::string captured;

LONG CALLBACK CatchDebugPrint(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode == kDebugPrint && record->NumberParameters >= 2) {
    const auto length = static_cast<std::size_t>(record->ExceptionInformation[0]);
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    if (text != nullptr && length > 0) {
      AcquireSRWLockExclusive(&captureLock);
      captured.append(text, strnlen(text, length));
      ReleaseSRWLockExclusive(&captureLock);
    }
  }
  // The system's own handling goes on: the text still reaches a debugger.
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void StartDebugCapture() { AddVectoredExceptionHandler(1, CatchDebugPrint); }

std::string TakeDebugOutput() {
  std::string taken;
  AcquireSRWLockExclusive(&captureLock);
  taken.swap(captured);
  ReleaseSRWLockExclusive(&captureLock);
  return taken;
}
