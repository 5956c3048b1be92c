#include "platform/linux/clock.h"

#include <time.h>

#include <cerrno>
#include <climits>

namespace {

constexpr std::int64_t kNsPerMs = 1000000;

std::int64_t NowNs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

Deadline DeadlineAfter(DWORD milliseconds) {
  if (milliseconds == INFINITE) return Deadline{INT64_MAX};
  return Deadline{NowNs() + static_cast<std::int64_t>(milliseconds) * kNsPerMs};
}

int RemainingMs(Deadline deadline) {
  if (deadline.atNs == INT64_MAX) return -1;
  const std::int64_t left = deadline.atNs - NowNs();
  if (left <= 0) return 0;
  // Rounded up: a wait of the milliseconds left does not end before the
  // deadline.
  const std::int64_t ms = (left + kNsPerMs - 1) / kNsPerMs;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool HasPassed(Deadline deadline) { return RemainingMs(deadline) == 0; }

void SleepUntil(Deadline deadline) {
  if (deadline.atNs == INT64_MAX) return;
  const timespec until = {static_cast<time_t>(deadline.atNs / 1000000000),
                          static_cast<long>(deadline.atNs % 1000000000)};
  // An absolute wake-up time: a signal that cuts the sleep short costs no
  // drift when it is resumed.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void WINAPI Sleep(DWORD milliseconds) {
  // Sleep(INFINITE) would never return: the library makes only fixed pauses.
  if (milliseconds == INFINITE) return;
  SleepUntil(DeadlineAfter(milliseconds));
}
