// What must hold after every exported call, whatever the platform did: the
// checks that the fault sweep and the fuzzer share.
#pragma once

#include <string>

#include "platform/sim/sim_world.h"
#include "testing/internals.h"

namespace tevtest {

// One of the library's own messages, with numbers and a version text where
// its format has them.
bool IsLibraryMessage(const std::string& text);

// Between calls only the WinUSB interface file and set of each opened index
// may be open, and what each open stream holds (its HID handle, its two events,
// its WinUSB interface handle). Empty when that holds, else what is wrong.
std::string LeftOpenWrongly(const tevsim::World& world, const TevlcdInternals& internals);

// Everything that must hold after a call, from message `firstMessage` on:
// no hang, no misuse, only the handles the design keeps, only the library's
// messages. Empty when all holds, else what is wrong.
std::string BrokenInvariant(const tevsim::World& world, const TevlcdInternals& internals,
                            std::size_t firstMessage);

}  // namespace tevtest
