// Bounded waits: a deadline on the monotonic clock, so that a wait that is
// woken early and resumed never adds up to more than its limit, nor ends
// before it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct Deadline {
  std::int64_t atNs;  // monotonic nanoseconds; INT64_MAX for INFINITE
};

Deadline DeadlineAfter(DWORD milliseconds);

// Milliseconds left, rounded up, 0 once the deadline has passed, clamped to
// what poll takes; -1 (wait without limit) for an INFINITE deadline.
int RemainingMs(Deadline deadline);

bool HasPassed(Deadline deadline);

// Sleeps until the deadline, resuming after signals.
void SleepUntil(Deadline deadline);
