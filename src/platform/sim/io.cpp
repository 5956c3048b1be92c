/*
 * Carries out reads, writes and bulk transfers for the platform calls and turns each outcome into
 * a BOOL, a last error and a result text. RunRequest hands the request to the world, which lists
 * it under a sequence number. A synchronous request is run to its end and forgotten within the
 * call; an asynchronous one stays listed for TakeResult to collect. Both functions keep the
 * sequence number rather than a pointer while time runs, because the list of requests can change
 * meanwhile.
 */
#include "platform/sim/io.h"

namespace tevsim {

namespace {

// The result of a request that has ended, as the call reports it.
BOOL Finish(Call& call, const Request& request) {
  // Only a read that succeeded has put bytes into `target`, so only then is there data to show in
  // the trace.
  if (request.kind == RequestKind::HidRead && request.error == ERROR_SUCCESS) {
    call.setData(Bytes(request.target, request.transferred));
  }
  if (request.error != ERROR_SUCCESS) return call.fail(request.error);
  call.succeed();
  call.setResult("TRUE n=" + std::to_string(request.transferred));
  return TRUE;
}

}  // namespace

BOOL RunRequest(Call& call, Request request, LPDWORD count, bool asynchronous) {
  World::Impl& sim = Sim();
  request.neverEnds = call.neverEnds();
  if (request.neverEnds) request.due = kNever;

  if (asynchronous) {
    if (request.overlapped == nullptr) {
      return call.refuse(ERROR_INVALID_PARAMETER, "an overlapped request without an OVERLAPPED");
    }
    const Request* earlier = sim.requestFor(request.overlapped);
    // A completed request on the same OVERLAPPED is no obstacle, since startRequest drops it; a
    // pending one would still write its result into that structure.
    if (earlier != nullptr && !earlier->done) {
      return call.refuse(ERROR_INVALID_PARAMETER, std::string("OVERLAPPED reused while its ") +
                                                      RequestName(earlier->kind) +
                                                      " is still pending");
    }
    // Checked before the request starts, so that a bad event handle leaves nothing pending.
    if (request.event != nullptr &&
        sim.lookup(request.event, {HandleKind::Event}, call.operation()) == nullptr) {
      return call.fail(ERROR_INVALID_HANDLE);
    }
    const std::uint64_t sequence = sim.startRequest(request).sequence;
    // A report already queued on the handle ends the read here, and the call then returns TRUE
    // with a count instead of ERROR_IO_PENDING.
    if (request.kind == RequestKind::HidRead) sim.satisfyReads();
    const Request& started = *sim.requestBySequence(sequence);
    if (started.done) {
      if (count != nullptr) *count = started.transferred;
      // The request stays listed although it is done, so TakeResult can still collect its result.
      return Finish(call, started);
    }
    if (count != nullptr) *count = 0;
    return call.fail(ERROR_IO_PENDING);
  }

  // Synchronous: the call returns when the request has ended. An OVERLAPPED
  // given here only receives the result.
  if (count == nullptr) call.misuse("a synchronous call without a count of bytes transferred");
  const std::uint64_t sequence = sim.startRequest(request).sequence;
  if (request.kind == RequestKind::HidRead) sim.satisfyReads();
  // On false, runToCompletion has already counted the hang and forgotten the request; only the
  // failure is left to report.
  if (!sim.runToCompletion(sequence)) {
    if (count != nullptr) *count = 0;
    call.fail(ERROR_GEN_FAILURE);
    call.setResult(FailText(ERROR_GEN_FAILURE) + " (would never return)");
    return FALSE;
  }
  const Request* ended = sim.requestBySequence(sequence);
  if (ended == nullptr) return call.fail(ERROR_OPERATION_ABORTED);
  // Copied because forget erases the listed request, and Finish still needs its kind, target,
  // error and count.
  const Request finished = *ended;
  sim.forget(sequence);
  if (count != nullptr) *count = finished.transferred;
  return Finish(call, finished);
}

BOOL TakeResult(Call& call, std::uint64_t sequence, LPDWORD transferred, BOOL wait) {
  World::Impl& sim = Sim();
  if (Request* aborted = sim.requestBySequence(sequence); aborted != nullptr && aborted->aborted) {
    // An aborted request ends when its caller waits for it, and only then.
    if (!wait) return call.fail(ERROR_IO_INCOMPLETE);
    if (!aborted->done) sim.complete(*aborted, ERROR_OPERATION_ABORTED, 0);
  }
  // A request that is no longer listed counts as ended too, so the wait stops and the call reports
  // ERROR_OPERATION_ABORTED.
  const auto ended = [&] {
    const Request* request = sim.requestBySequence(sequence);
    return request == nullptr || request->done;
  };
  // What fell due by now has ended, waited for or not.
  if (!sim.runUntil(sim.now, ended)) {
    if (!wait) return call.fail(ERROR_IO_INCOMPLETE);
    // The second run has no time limit, so false means that nothing to come would end the request.
    if (!sim.runUntil(kNever, ended)) {
      ++sim.hangs;
      call.fail(ERROR_IO_INCOMPLETE);
      call.setResult(FailText(ERROR_IO_INCOMPLETE) + " (would never return)");
      return FALSE;
    }
  }
  const Request* request = sim.requestBySequence(sequence);
  if (request == nullptr) return call.fail(ERROR_OPERATION_ABORTED);
  const Request finished = *request;
  sim.forget(sequence);
  if (transferred != nullptr) {
    *transferred = finished.transferred;
  } else {
    call.misuse("no count of bytes transferred");
  }
  return Finish(call, finished);
}

}  // namespace tevsim
