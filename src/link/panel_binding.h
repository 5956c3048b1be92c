// Which panel the per-index state belongs to. The start-up flag, the WinUSB
// interface file and its set, and the stream of an index were made for one
// panel, the one named in panelStates[index].boundPanel, which this module
// alone writes; when another panel takes the index, or that panel's device
// is gone, the index starts afresh.
#pragma once

#include <cstdint>

#include "state/module_state.h"

// Before an update of `index`: when the last counting pass found another
// panel there than the one the index's state belongs to, that state is
// dropped, and the index is bound to the panel found. Another index still
// bound to that panel (it moved) lets go of it, so that no two indices hold
// files on one panel.
void BindPanelAt(std::int32_t index);

// After a counting pass that found a panel at `index`: registers the panels
// if their slot is not registered yet, brings the records in step with the
// panels found, binds the index to its panel, and returns its record (null
// when there is none, e.g. out of memory).
struct DeviceRecord;
DeviceRecord* TakeUpPanelAt(std::int32_t index);

// After a counting pass that saw every interface present: drops the state of
// every index whose panel the pass did not find (the panel is gone, and if
// it comes back it is a new device, to be started up afresh), and of the
// indices at and above the count (their panels are gone, or now at a lower
// index). An index with an open stream keeps its state: the stream's next
// frame finds out for itself, and says so.
void ForgetVanishedPanels();

// The panel at `index` is gone: the one routine that drops what the index
// holds. Its stream ends, its interface file is closed and its set
// destroyed, the next update sends the start-up sequence again, and the
// index is bound to no panel. What the last counting pass found there stays.
void ForgetPanelAt(std::int32_t index);
