/*
 * Turns a relative limit into an absolute point on the monotonic clock, which setting the system
 * time does not move, and measures the time left against it.
 */
#include "platform/linux/clock.h"

#include <time.h>

#include <cerrno>
#include <climits>

namespace {

std::int64_t NowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

Deadline DeadlineAfter(DWORD milliseconds) {
  if (milliseconds == INFINITE) return Deadline{INT64_MAX};
  return Deadline{NowMs() + static_cast<std::int64_t>(milliseconds)};
}

int RemainingMs(Deadline deadline) {
  if (deadline.atMs == INT64_MAX) return -1;
  const std::int64_t left = deadline.atMs - NowMs();
  if (left <= 0) return 0;
  // A DWORD holds up to about 49.7 days of milliseconds, an int about 24.8, so a longer rest is
  // cut and has to be asked for again.
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

bool HasPassed(Deadline deadline) { return RemainingMs(deadline) == 0; }

void SleepUntil(Deadline deadline) {
  for (int left = RemainingMs(deadline); left > 0; left = RemainingMs(deadline)) {
    // 1500 ms left becomes 1 s and 500000000 ns.
    timespec pause = {left / 1000, static_cast<long>(left % 1000) * 1000000};
    nanosleep(&pause, nullptr);
  }
}

void WINAPI Sleep(DWORD milliseconds) {
  // Sleep(INFINITE) would never return: the library makes only fixed pauses.
  if (milliseconds == INFINITE) return;
  SleepUntil(DeadlineAfter(milliseconds));
}
