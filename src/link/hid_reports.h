// The panel's HID command channel: 65-byte output reports with report ID
// 0xEC, some answered with a 65-byte input report.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "state/module_state.h"

constexpr DWORD kHidReportSize = 65;
constexpr std::uint8_t kHidReportId = 0xEC;
constexpr DWORD kStartupPauseMs = 100;
// How long one report may take to go out or to come back. A panel that never
// answers costs this much per exchange instead of hanging its caller.
constexpr DWORD kHidTransferTimeoutMs = 1000;
constexpr int kFirmwareVersionLength = 16;

// Opens a panel's HID interface for bounded (overlapped) reads and writes.
// INVALID_HANDLE_VALUE when it does not open.
HANDLE OpenHidHandle(const std::wstring& path);

// Opens record `index`'s HID handle into the record and sends 0xD0, reads the
// reply, and sends 0x51 (echoing reply bytes 6 and 7) and 0x7F, 100 ms apart.
// The handle stays open in the record. Does nothing without a record. False
// when the panel turned out to be gone (its path no longer opens, or its
// handle is dead), so that the sequence never reached it.
bool InitHidChannel(std::int32_t index);

// Opens record `index`'s HID handle into the record for one call: with the
// start-up sequence on the index's first use (and marks it initialised), a
// plain open afterwards. False when the panel is gone, so that the index must
// start afresh; the record may then still hold a handle for the caller to
// close.
bool OpenHidChannel(std::int32_t index, DeviceRecord* record);

// The next open of the index sends the start-up sequence again.
void ForgetHidStartUp(std::int32_t index);

// Sends 0x82 and writes reply bytes 3 to 18 into `text` (17 bytes) as a
// NUL-terminated text; empty when the exchange fails.
void QueryFirmwareVersion(HANDLE handle, char* text);

// Sends the 0x7F report. False when the panel is gone. The report signals
// `event`, a manual-reset event of the caller's, or one of its own when that
// is null.
bool SendReport7F(HANDLE handle, HANDLE event = nullptr);

// A 0x7F report between StartReport7F and FinishReport7F, so that several
// panels' reports can be under way at once. The caller keeps it in place
// until FinishReport7F has returned.
struct Report7FWrite {
  std::uint8_t report[kHidReportSize];
  OVERLAPPED overlapped;
  HANDLE handle;
  DWORD startError;  // ERROR_SUCCESS or ERROR_IO_PENDING once under way
};

// Starts the 0x7F report on `handle`, signalling `event`, a manual-reset
// event of the caller's.
void StartReport7F(HANDLE handle, HANDLE event, Report7FWrite* write);

// Waits for the report, at most kHidTransferTimeoutMs (one that does not end
// in time is cancelled and has ended on return). False when the panel is
// gone.
bool FinishReport7F(Report7FWrite* write);
