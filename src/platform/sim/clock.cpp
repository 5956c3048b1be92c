// Virtual time. Nothing sleeps: time moves only when a caller waits or
// pauses, and then jumps from one due completion to the next.
#include <algorithm>

#include "platform/sim/world_impl.h"

namespace tevsim {

namespace {

// Microseconds that n bytes take at 40 MB/s, a high-speed link's bulk rate.
Micros BulkBytesTime(std::size_t bytes) { return static_cast<Micros>(bytes) / 40; }

}  // namespace

Micros World::Impl::transferTime(RequestKind kind, std::size_t length) const {
  if (!linkModel) return 0;
  return kind == RequestKind::BulkWrite ? BulkBytesTime(length) + kReportTime : kReportTime;
}

Micros World::Impl::bulkDue(int device, std::size_t length) const {
  Micros start = now;
  if (linkModel) {
    // The link (or the bus) is busy until the last transfer on it ends. One
    // that is aborted or never ends has left it.
    for (const Request& request : requests) {
      if (request.kind != RequestKind::BulkWrite || request.done || request.aborted ||
          request.due == kNever || (!sharedBus && request.device != device)) {
        continue;
      }
      start = std::max(start, request.due);
    }
  }
  return start + transferTime(RequestKind::BulkWrite, length);
}

bool World::Impl::runUntil(Micros until, const std::function<bool()>& stop) {
  for (;;) {
    if (stop()) return true;

    // The next thing due: a write that completes or an input report that
    // arrives; the one started first goes first when two fall due together.
    Request* write = nullptr;
    for (Request& request : requests) {
      if (request.done || request.aborted || request.due == kNever) continue;
      if (write == nullptr || request.due < write->due) write = &request;
    }
    ScheduledReport* report = nullptr;
    for (ScheduledReport& candidate : scheduled) {
      if (report == nullptr || candidate.at < report->at) report = &candidate;
    }
    const bool reportFirst =
        report != nullptr && (write == nullptr || report->at < write->due ||
                              (report->at == write->due && report->sequence < write->sequence));
    const Micros at = reportFirst ? report->at : write != nullptr ? write->due : kNever;
    if (at == kNever || at > until) break;

    now = std::max(now, at);
    if (reportFirst) {
      const ScheduledReport arriving = *report;
      scheduled.erase(scheduled.begin() + (report - scheduled.data()));
      deliver(arriving);
    } else {
      finishWrite(*write);
    }
  }
  if (until != kNever) now = std::max(now, until);
  return false;
}

}  // namespace tevsim
