// Reads, writes and bulk transfers as the calls that start them and the calls
// that ask for their results see them.
#pragma once

#include <cstdint>

#include "platform/sim/call.h"

namespace tevsim {

// Runs `request` as the call that starts it returns it: asynchronously (TRUE
// when it completes at once, else FALSE with ERROR_IO_PENDING) or
// synchronously (the caller waits; a request that never ends is a hang).
// `count` receives the bytes transferred where the platform writes them.
BOOL RunRequest(Call& call, Request request, LPDWORD count, bool asynchronous);

// GetOverlappedResult and its WinUSB twin, once the request is found: gives
// the result of a request that has ended and forgets it; with `wait`, lets
// time run until it ends.
BOOL TakeResult(Call& call, std::uint64_t sequence, LPDWORD transferred, BOOL wait);

}  // namespace tevsim
