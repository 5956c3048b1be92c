#include "link/hid_reports.h"

#include <cstdio>
#include <cstring>

#include "discovery/device_gone.h"
#include "discovery/device_records.h"
#include "link/overlapped_wait.h"

namespace {

using Report = std::uint8_t[kHidReportSize];

enum class Direction { Out, In };

// One report out or in, waited for at most kHidTransferTimeoutMs; a request
// that does not end in time has ended before the report buffer is used
// again. ERROR_SUCCESS when the report
// went or came, else the error that stopped it. The request signals
// `callerEvent`, a manual-reset event of the caller's, or one of its own when
// that is null.
DWORD TransferReport(HANDLE handle, Direction direction, std::uint8_t* report,
                     HANDLE callerEvent = nullptr) {
  if (!IsValidHandle(handle)) return ERROR_INVALID_HANDLE;
  HANDLE event = callerEvent != nullptr ? callerEvent : CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return GetLastError();
  OVERLAPPED overlapped = {};
  overlapped.hEvent = event;
  const BOOL started = direction == Direction::Out
                           ? WriteFile(handle, report, kHidReportSize, nullptr, &overlapped)
                           : ReadFile(handle, report, kHidReportSize, nullptr, &overlapped);
  DWORD error = ERROR_SUCCESS;
  AwaitRequest(started, handle, &overlapped, kHidTransferTimeoutMs, RequestCancel{nullptr, 0},
               &error);
  if (event != callerEvent) CloseHandle(event);
  return error;
}

// False when the report met a device that is gone.
bool WriteReport(HANDLE handle, std::uint8_t* report, HANDLE event = nullptr) {
  return !IsDeviceGoneError(TransferReport(handle, Direction::Out, report, event));
}

// The panel's reply lands in `report`. When none comes, the report is all
// zero, so that every byte taken from the reply is 0. False when the device
// is gone.
bool ReadReply(HANDLE handle, std::uint8_t* report) {
  const DWORD error = TransferReport(handle, Direction::In, report);
  if (error != ERROR_SUCCESS) std::memset(report, 0, kHidReportSize);
  return !IsDeviceGoneError(error);
}

void BuildReport(std::uint8_t* report, std::uint8_t command) {
  std::memset(report, 0, kHidReportSize);
  report[0] = kHidReportId;
  report[1] = command;
}

void Build7F(std::uint8_t* report) {
  BuildReport(report, 0x7F);
  report[2] = 0x03;
  report[3] = 0x00;
  report[4] = 0x84;
  report[5] = 0x03;
}

}  // namespace

HANDLE OpenHidHandle(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

bool InitHidChannel(std::int32_t index) {
  DeviceRecord* record = RecordAt(index);
  if (record == nullptr) return true;
  record->hidHandle = OpenHidHandle(record->devicePath);
  HANDLE handle = record->hidHandle;
  bool present = IsValidHandle(handle) || !IsOpenOfGoneDevice(GetLastError());

  Report report;
  BuildReport(report, 0xD0);
  present = WriteReport(handle, report) && present;
  present = ReadReply(handle, report) && present;
  const std::uint8_t echo6 = report[6];
  const std::uint8_t echo7 = report[7];
  Sleep(kStartupPauseMs);

  BuildReport(report, 0x51);
  report[2] = 0x20;
  report[3] = echo6;
  report[4] = echo7;
  present = WriteReport(handle, report) && present;
  Sleep(kStartupPauseMs);

  Build7F(report);
  present = WriteReport(handle, report) && present;
  return present;
}

void ForgetHidStartUp(std::int32_t index) { hidInitialised[index] = false; }

bool OpenHidChannel(std::int32_t index, DeviceRecord* record) {
  if (!hidInitialised[index]) {
    if (!InitHidChannel(index)) return false;
    hidInitialised[index] = true;
    return true;
  }
  record->hidHandle = OpenHidHandle(record->devicePath);
  return IsValidHandle(record->hidHandle) || !IsOpenOfGoneDevice(GetLastError());
}

void QueryFirmwareVersion(HANDLE handle, char* text) {
  Report report;
  BuildReport(report, 0x82);
  WriteReport(handle, report);
  ReadReply(handle, report);
  // Each byte goes in as a character, so the text ends at the first 0 byte.
  std::snprintf(text, kFirmwareVersionLength + 1, "%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c", report[3],
                report[4], report[5], report[6], report[7], report[8], report[9], report[10],
                report[11], report[12], report[13], report[14], report[15], report[16], report[17],
                report[18]);
}

bool SendReport7F(HANDLE handle, HANDLE event) {
  Report report;
  Build7F(report);
  return WriteReport(handle, report, event);
}

void StartReport7F(HANDLE handle, HANDLE event, Report7FWrite* write) {
  Build7F(write->report);
  write->overlapped = OVERLAPPED{};
  write->overlapped.hEvent = event;
  write->handle = handle;
  write->startError = ERROR_SUCCESS;
  if (!WriteFile(handle, write->report, kHidReportSize, nullptr, &write->overlapped)) {
    // Taken now: the other panels' reports set the last error anew.
    write->startError = GetLastError();
  }
}

bool FinishReport7F(Report7FWrite* write) {
  DWORD error = write->startError;
  if (error == ERROR_SUCCESS || error == ERROR_IO_PENDING) {
    AwaitRequest(TRUE, write->handle, &write->overlapped, kHidTransferTimeoutMs,
                 RequestCancel{nullptr, 0}, &error);
  }
  return !IsDeviceGoneError(error);
}
