// The registered panels: one record per panel, holding its HID interface
// path and, while an exported call talks to it, its open HID handle.
//
// The list follows the panels, not the order they were first met in: each
// exported call that reaches a record first calls FollowPanels, after which
// position p holds the record whose path is panelStates[p].foundHidPath, for every
// index of the last counting pass up to the first one with no known path, and
// nothing beyond. A record keeps its identity while its panel is found, under
// whatever index; records of panels no longer found are released by that
// call, the rest at unload. Only when memory runs out may the list stay as
// an earlier call left it, or end early.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/module_state.h"

// The list, deviceRecords, is declared with the module state; this module
// owns its records.

// Appends a record for every present device with these IDs, in search order;
// the next FollowPanels puts them in place and drops duplicates.
void RegisterDevices(std::int32_t vid, std::int32_t pid);

// Registers the devices of slot `index`'s IDs unless that slot is registered.
// `index` must be below deviceCount.
void EnsureRegistered(std::int32_t index);

// Enumerates afresh into deviceCount and clears the IDs of the slots at and
// above the new count.
void RefreshSlots();

// Brings the list in step with the last counting pass, so that position p
// holds the record of the panel found at index p: a record is picked by its
// path, made when the path has none yet, and the records of panels no longer
// found are released. Between calls no record holds an open handle.
void FollowPanels();

// Closes the record's HID handle, if one is open, at the end of a call.
void CloseHidHandleOf(DeviceRecord* record);

// Unload: releases every record and the list's storage.
void ReleaseDeviceRecords();

// The record at `index`, or null when the list holds none there. Right after
// FollowPanels, the record of the panel at device index `index`.
DeviceRecord* RecordAt(std::int32_t index);
