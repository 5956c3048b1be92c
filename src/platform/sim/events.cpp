// Events, waits, results of overlapped requests, cancellation and pauses.
#include "platform/sim/io.h"

namespace {

using tevsim::Call;
using tevsim::HandleEntry;
using tevsim::HandleKind;
using tevsim::Sim;

// Lets callers create events, wait for them and collect or cancel overlapped requests, all in
// virtual time. Every platform function here first takes the world mutex and then constructs a
// Call, which may run scripted actions before the function looks at any state. WaitForSingleObject
// and Sleep advance the clock through runUntil, which finishes writes and delivers reports on the
// way. GetOverlappedResult finds a request by its OVERLAPPED and leaves waiting and results to
// TakeResult.
std::string Millis(DWORD milliseconds) {
  return milliseconds == INFINITE ? "INFINITE" : std::to_string(milliseconds);
}

}  // namespace

// The name is only traced, so two calls with one name make two separate events.
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                           LPCWSTR name) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  Call call("CreateEventW", std::string("manualReset=") + (manualReset ? "TRUE" : "FALSE") +
                                " initialState=" + (initialState ? "TRUE" : "FALSE") +
                                " name=" + tevsim::PathText(name));
  if (call.errorFault()) return call.failHandle(nullptr, call.errorFault()->error);
  HandleEntry entry;
  entry.kind = HandleKind::Event;
  entry.manualReset = manualReset != FALSE;
  entry.signalled = initialState != FALSE;
  return call.giveHandle(Sim().makeHandle(std::move(entry)));
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("WaitForSingleObject",
            "handle=" + tevsim::HandleText(handle) + " ms=" + Millis(milliseconds));
  // Does for a DWORD result what Call's helpers do for BOOL and HANDLE: sets the last error and
  // the traced text together.
  const auto failWait = [&](DWORD error, const std::string& note) {
    tevsim::LastError() = error;
    call.setResult("WAIT_FAILED err=" + std::to_string(error) + note);
    return WAIT_FAILED;
  };
  if (call.errorFault()) return failWait(call.errorFault()->error, "");
  if (sim.lookup(handle, {HandleKind::Event}, call.operation()) == nullptr) {
    return failWait(ERROR_INVALID_HANDLE, "");
  }
  // A wait of 5 ms at now = 2000 runs until 7000. With 0 ms the limit is now itself, so anything
  // already due is still handled before the wait times out.
  const tevsim::Micros until = milliseconds == INFINITE
                                   ? tevsim::kNever
                                   : sim.now + static_cast<tevsim::Micros>(milliseconds) * 1000;
  // The entry is found afresh at each check, so no pointer into the handle table is held across
  // the completions and deliveries between checks.
  const bool signalled = sim.runUntil(until, [&] { return sim.find(handle)->signalled; });
  if (signalled) {
    HandleEntry* event = sim.find(handle);
    // An auto-reset event is used up by the one wait it satisfies; a manual-reset event stays
    // signalled.
    if (!event->manualReset) event->signalled = false;
    call.setResult("WAIT_OBJECT_0");
    return WAIT_OBJECT_0;
  }
  // With no time limit, runUntil returns false only when no write or report is due any more.
  // Requests without a due time do not count.
  if (milliseconds == INFINITE) {
    // Nothing will ever signal the event: on Windows the caller would hang.
    ++sim.hangs;
    return failWait(ERROR_GEN_FAILURE, " (would never return)");
  }
  // The clock has moved to the end of the wait by now, and the last error is left alone.
  call.setResult("WAIT_TIMEOUT");
  return WAIT_TIMEOUT;
}

BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                                BOOL wait) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("GetOverlappedResult",
            "handle=" + tevsim::HandleText(file) + " wait=" + (wait ? "TRUE" : "FALSE"),
            sim.targetOf(file));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  if (sim.lookup(file, {HandleKind::HidFile, HandleKind::WinUsbFile}, call.operation()) ==
      nullptr) {
    return call.fail(ERROR_INVALID_HANDLE);
  }
  if (overlapped == nullptr) return call.refuse(ERROR_INVALID_PARAMETER, "no OVERLAPPED");
  const tevsim::Request* request = sim.requestFor(overlapped);
  if (request == nullptr) {
    return call.refuse(ERROR_INVALID_PARAMETER, "no request was started with this OVERLAPPED");
  }
  // A WinUSB transfer is asked for by the file its interface handle was made on.
  if (request->file != file) {
    return call.refuse(ERROR_INVALID_PARAMETER, "the request was started on another handle");
  }
  // The sequence number still identifies the request if the list changes during a wait; a pointer
  // into the list might not.
  return tevsim::TakeResult(call, request->sequence, bytesTransferred, wait);
}

BOOL WINAPI CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("CancelIoEx",
            "handle=" + tevsim::HandleText(file) + (overlapped != nullptr ? " overlapped" : " all"),
            sim.targetOf(file));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  if (sim.lookup(file, {HandleKind::HidFile, HandleKind::WinUsbFile}, call.operation()) ==
      nullptr) {
    return call.fail(ERROR_INVALID_HANDLE);
  }
  int cancelled = 0;
  for (tevsim::Request& request : sim.requests) {
    // Matching either field lets the file handle reach requests started through an interface
    // handle made on it.
    if (request.done || (request.handle != file && request.file != file)) continue;
    if (overlapped != nullptr && request.overlapped != overlapped) continue;
    // The loop is walking the list, so abort must neither add requests nor erase them.
    sim.abort(request);
    ++cancelled;
  }
  // Finished requests are not counted, so cancelling too late ends here as well.
  if (cancelled == 0) return call.fail(ERROR_NOT_FOUND);
  return call.succeed();
}

void WINAPI Sleep(DWORD milliseconds) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("Sleep", std::to_string(milliseconds));
  // The stop condition is never true, so the full time passes: 20 ms at now = 5000 ends at 25000,
  // with everything due by then handled.
  sim.runUntil(sim.now + static_cast<tevsim::Micros>(milliseconds) * 1000, [] { return false; });
}
