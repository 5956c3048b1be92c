// Reads, writes and bulk transfers from their start to the moment their
// result is taken.
#include <algorithm>

#include "platform/sim/call.h"

namespace tevsim {

// The names go into misuse texts, such as "a read completed and signalled ...". The return after
// the switch covers a value that is none of the enumerators.
const char* RequestName(RequestKind kind) {
  switch (kind) {
    case RequestKind::HidWrite:
      return "write";
    case RequestKind::HidRead:
      return "read";
    case RequestKind::BulkWrite:
      return "bulk transfer";
  }
  return "?";
}

Request& World::Impl::startRequest(Request request) {
  // Scheduled panel reports draw on the same counter, so the numbers rise but those of two
  // successive requests may lie apart.
  request.sequence = ++sequence;
  // One request per OVERLAPPED stays listed, which lets requestFor stop at its first match.
  // Requests without an OVERLAPPED are left alone here, as they all share the null pointer.
  if (request.overlapped != nullptr) {
    // A completed request whose result nobody took is replaced.
    requests.erase(
        std::remove_if(requests.begin(), requests.end(),
                       [&](const Request& r) { return r.overlapped == request.overlapped; }),
        requests.end());
    // As on Windows, starting the request resets its event.
    if (HandleEntry* event = find(request.event); event != nullptr && event->open) {
      event->signalled = false;
    }
  }
  requests.push_back(request);
  // The reference names the stored copy, not the argument. Erasing an earlier request shifts the
  // later ones, so code that lets time run keeps the sequence number and looks the request up
  // again.
  return requests.back();
}

Request* World::Impl::requestFor(const OVERLAPPED* overlapped) {
  for (Request& request : requests) {
    if (request.overlapped == overlapped) return &request;
  }
  return nullptr;
}

Request* World::Impl::requestBySequence(std::uint64_t wanted) {
  for (Request& request : requests) {
    if (request.sequence == wanted) return &request;
  }
  return nullptr;
}

// Ends a request: the result goes into the request and its OVERLAPPED first, then the event is
// signalled. The caller's OVERLAPPED must still exist at this moment, because it is written
// through the stored pointer.
void World::Impl::complete(Request& request, DWORD error, DWORD transferred) {
  request.done = true;
  request.error = error;
  request.transferred = transferred;
  if (request.overlapped != nullptr) {
    request.overlapped->Internal = error;
    request.overlapped->InternalHigh = transferred;
  }
  if (request.event == nullptr) return;
  HandleEntry* event = find(request.event);
  // A closed handle keeps its table entry with `open` false, so an event closed too early is found
  // here and reported instead of being signalled.
  if (event != nullptr && event->open && event->kind == HandleKind::Event) {
    event->signalled = true;
  } else {
    recordMisuse(std::string("a ") + RequestName(request.kind) + " completed and signalled " +
                 HandleText(request.event) + ", which is not an open event");
  }
}

void World::Impl::forget(std::uint64_t wanted) {
  requests.erase(std::remove_if(requests.begin(), requests.end(),
                                [wanted](const Request& r) { return r.sequence == wanted; }),
                 requests.end());
}

bool World::Impl::runToCompletion(std::uint64_t wanted) {
  // The request is looked up by number at each check because it may be moved or removed while time
  // runs. One that has vanished counts as ended, so a true result does not promise that it can
  // still be found.
  const bool ended = runUntil(kNever, [&] {
    const Request* request = requestBySequence(wanted);
    return request == nullptr || request->done;
  });
  if (!ended) {
    // The caller would wait for ever; it gets a failure instead.
    ++hangs;
    forget(wanted);
  }
  return ended;
}

void World::Impl::abortRequestsOf(HANDLE handle, std::optional<UCHAR> pipeId) {
  for (Request& request : requests) {
    // A request belongs to `handle` either directly or through the file beneath it, so closing a
    // file also reaches transfers started on another handle over that file. Without a pipe ID the
    // requests on all pipes are aborted. Nothing is erased here, which keeps the loop valid.
    if (request.done || (request.handle != handle && request.file != handle)) continue;
    if (pipeId && request.pipeId != *pipeId) continue;
    abort(request);
  }
}

void World::Impl::abort(Request& request) {
  if (abortsEndAtNextWait) {
    // The request stays listed with `done` false, so it still counts as under way, while
    // satisfyReads passes over it and gives it no report.
    request.aborted = true;
  } else {
    complete(request, ERROR_OPERATION_ABORTED, 0);
  }
}

void World::Impl::finishWrite(Request& request) {
  Device& device = devices[static_cast<std::size_t>(request.device)];
  if (device.panelId >= 0) {
    // The one copy a transfer makes: into what the panel received.
    Panel& panel = panels[static_cast<std::size_t>(device.panelId)];
    if (request.kind == RequestKind::BulkWrite) {
      panel.received.push_back(Received{Received::Channel::Bulk, now, request.pipeId,
                                        storedBytes(request.source, request.length)});
    } else {
      std::vector<std::uint8_t> bytes = Bytes(request.source, request.length);
      // The panel reads the bytes before they are moved into the record; after the move `bytes`
      // could no longer be relied on.
      panelTookReport(request.device, bytes);
      panel.received.push_back(Received{Received::Channel::HidReport, now, 0, std::move(bytes)});
    }
  }
  complete(request, ERROR_SUCCESS, static_cast<DWORD>(request.length));
}

// Pairs waiting reads with queued reports, in the order the reads are listed. Each read takes the
// oldest report of its own handle, so two reads waiting on one handle get two successive reports.
void World::Impl::satisfyReads() {
  for (Request& request : requests) {
    if (request.done || request.kind != RequestKind::HidRead || request.neverEnds ||
        request.aborted) {
      continue;
    }
    HandleEntry* file = find(request.handle);
    if (file == nullptr || file->input.empty()) continue;
    const Report report = file->input.front();
    file->input.erase(file->input.begin());
    // A short buffer gets the start of the report and the rest is lost, since the report has
    // already left the queue: with a capacity of 64, a 65-byte report loses its last byte.
    const std::size_t length = std::min(request.capacity, report.size());
    std::copy_n(report.begin(), length, request.target);
    complete(request, ERROR_SUCCESS, static_cast<DWORD>(length));
  }
}

}  // namespace tevsim
