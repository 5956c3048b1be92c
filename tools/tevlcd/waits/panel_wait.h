// Waiting for a panel that has gone: the one place that decides how.
#pragma once

#include <cstdint>

#include "waits/signal_waits.h"

namespace tevcli {

// How often the dashboard looks for panels that are not there when it
// cannot hear them come: while it waits for its panel, and, with every
// panel, for one that went while others stayed.
constexpr std::uint64_t kPanelLookMicros = 1000000;

// How long it waits for its panel when it hears panels come and go: a
// bound, so that news that never came (the system's events lost under load)
// still leaves it looking now and then.
constexpr std::uint64_t kPanelHeardMicros = 10000000;

// Returns when a panel came or went, at once on a stop or reload signal,
// or after the wait's bound (kPanelLookMicros without news of panels); the
// dashboard then looks for the panel again.
Wake WaitForPanel(SignalWaits& signals);

}  // namespace tevcli
