// WinUSB interface handles on a panel's WinUSB file, its one bulk OUT pipe,
// and transfers to it.
#include <algorithm>

#include "platform/sim/io.h"

namespace {

using tevsim::Call;
using tevsim::HandleEntry;
using tevsim::HandleKind;
using tevsim::Sim;

// The open WinUSB handle a call names, or null with the call failed.
HandleEntry* WinUsbFor(Call& call, WINUSB_INTERFACE_HANDLE handle) {
  tevsim::World::Impl& sim = Sim();
  // lookup records the misuse itself when the handle is not an open WinUSB handle, so only the
  // call's own result is left to set here.
  HandleEntry* entry = sim.lookup(handle, {HandleKind::WinUsb}, call.operation());
  if (entry == nullptr) {
    call.fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A WinUSB handle is usable only while the file it was initialised on is open. Closed entries
  // stay in the handle table, so finding the file proves nothing until its open flag is checked
  // too.
  const HandleEntry* file = sim.find(entry->file);
  if (file == nullptr || !file->open) {
    call.refuse(ERROR_INVALID_HANDLE,
                "the file under " + tevsim::HandleText(handle) + " is closed");
    return nullptr;
  }
  return entry;
}

// Goes from handle to device to panel by index. The entry must belong to a panel's device: a plain
// HID device has panelId -1, which the cast would turn into an index far outside the vector.
const tevsim::PanelConfig& PanelOf(const HandleEntry& entry) {
  tevsim::World::Impl& sim = Sim();
  const tevsim::Device& device = sim.devices[static_cast<std::size_t>(entry.device)];
  return sim.panels[static_cast<std::size_t>(device.panelId)].config;
}

std::string HandleArgument(WINUSB_INTERFACE_HANDLE handle) {
  return "handle=" + tevsim::HandleText(handle);
}

}  // namespace

// The checks run in a fixed order: scripted fault, handle, open mode, output pointer, device
// presence. The caller's handle variable is written only once all of them have passed.
BOOL WINAPI WinUsb_Initialize(HANDLE deviceHandle, PWINUSB_INTERFACE_HANDLE interfaceHandle) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("WinUsb_Initialize", "file=" + tevsim::HandleText(deviceHandle),
            sim.targetOf(deviceHandle));
  // A scripted error comes before the handle checks, so a test gets the error it asked for even
  // when the arguments are bad too.
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* file = sim.lookup(deviceHandle, {HandleKind::WinUsbFile}, call.operation());
  if (file == nullptr) return call.fail(ERROR_INVALID_HANDLE);
  // WinUSB does all its I/O overlapped and refuses a file opened otherwise.
  if (!file->overlapped) {
    return call.refuse(ERROR_INVALID_PARAMETER, "the file was opened without FILE_FLAG_OVERLAPPED");
  }
  if (interfaceHandle == nullptr) return call.refuse(ERROR_INVALID_PARAMETER, "no handle to fill");
  if (!sim.live(*file)) return call.fail(ERROR_DEVICE_NOT_CONNECTED);
  HandleEntry entry;
  entry.kind = HandleKind::WinUsb;
  entry.path = file->path;
  entry.device = file->device;
  // The plug ties the handle to the connection its file was opened on. A handle made at plug 0 is
  // dead once the device has been replugged as plug 1, even if the path is the same.
  entry.plug = file->plug;
  // Remembered so that WinUsbFor can tell when the file has been closed underneath this handle.
  entry.file = deviceHandle;
  *interfaceHandle = sim.makeHandle(std::move(entry));
  call.succeed();
  call.setResult("TRUE " + tevsim::HandleText(*interfaceHandle));
  return TRUE;
}

BOOL WINAPI WinUsb_Free(WINUSB_INTERFACE_HANDLE interfaceHandle) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("WinUsb_Free", HandleArgument(interfaceHandle), sim.targetOf(interfaceHandle));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  // Uses lookup rather than WinUsbFor and does not ask for a live device, so a handle can still be
  // freed after its file was closed or its panel unplugged.
  HandleEntry* entry = sim.lookup(interfaceHandle, {HandleKind::WinUsb}, call.operation());
  if (entry == nullptr) return call.fail(ERROR_INVALID_HANDLE);
  sim.closeHandle(interfaceHandle, *entry);
  // Transfers still under way are aborted; those of the handle are forgotten.
  sim.abortRequestsOf(interfaceHandle, std::nullopt);
  // Erasing comes after the abort, which needs the entries to work on. With abortsEndAtNextWait a
  // request may be merely marked as aborted at this point; it is erased all the same, and its
  // result can no longer be fetched.
  sim.requests.erase(std::remove_if(sim.requests.begin(), sim.requests.end(),
                                    [interfaceHandle](const tevsim::Request& r) {
                                      return r.handle == interfaceHandle;
                                    }),
                     sim.requests.end());
  return call.succeed();
}

BOOL WINAPI WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE interfaceHandle,
                             UCHAR alternateInterfaceNumber, UCHAR pipeIndex,
                             PWINUSB_PIPE_INFORMATION pipeInformation) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("WinUsb_QueryPipe",
            HandleArgument(interfaceHandle) + " alternate=" +
                std::to_string(alternateInterfaceNumber) + " pipe=" + std::to_string(pipeIndex),
            sim.targetOf(interfaceHandle));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* entry = WinUsbFor(call, interfaceHandle);
  if (entry == nullptr) return FALSE;
  if (pipeInformation == nullptr) return call.refuse(ERROR_INVALID_PARAMETER, "no record to fill");
  if (!sim.live(*entry)) return call.fail(ERROR_DEVICE_NOT_CONNECTED);
  // The interface has one alternate setting with one pipe.
  if (alternateInterfaceNumber != 0 || pipeIndex != 0) return call.fail(ERROR_NO_MORE_ITEMS);
  pipeInformation->PipeType = UsbdPipeTypeBulk;
  // This is the same configured id that WinUsb_WritePipe and WinUsb_AbortPipe compare against, so
  // the value read here is the one to pass to them.
  pipeInformation->PipeId = PanelOf(*entry).pipeId;
  pipeInformation->MaximumPacketSize = tevsim::kWinUsbMaxPacketSize;
  pipeInformation->Interval = 0;
  call.succeed();
  call.setResult("TRUE pipeId=" + tevsim::Hex(pipeInformation->PipeId));
  return TRUE;
}

BOOL WINAPI WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, PUCHAR buffer,
                             ULONG bufferLength, PULONG lengthTransferred,
                             LPOVERLAPPED overlapped) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("WinUsb_WritePipe",
            HandleArgument(interfaceHandle) + " pipeId=" + tevsim::Hex(pipeId) + " length=" +
                std::to_string(bufferLength) + (overlapped != nullptr ? " overlapped" : ""),
            sim.targetOf(interfaceHandle));
  // Set ahead of the checks, so that a write that fails early still has its first bytes on the
  // call.
  call.setDataHead(buffer, bufferLength, tevsim::kTracedBulkBytes);
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* entry = WinUsbFor(call, interfaceHandle);
  if (entry == nullptr) return FALSE;
  if (!sim.live(*entry)) return call.fail(ERROR_DEVICE_NOT_CONNECTED);
  // Only the interface's own pipe, and only if it is an OUT pipe.
  if (pipeId != PanelOf(*entry).pipeId || (pipeId & 0x80) != 0) {
    // Bit 7 of a USB endpoint address means IN. A panel configured with pipe 0x81 therefore fails
    // here even when the ids match, while 0x01 passes.
    return call.fail(ERROR_INVALID_PARAMETER);
  }
  // A null buffer is accepted with length 0, which makes an empty transfer.
  if (buffer == nullptr && bufferLength > 0) {
    return call.refuse(ERROR_INVALID_PARAMETER, "no buffer");
  }
  tevsim::Request request;
  request.kind = tevsim::RequestKind::BulkWrite;
  // Both handles are kept: aborts and WinUsb_GetOverlappedResult go by this one, while
  // GetOverlappedResult may name the file.
  request.handle = interfaceHandle;
  request.file = entry->file;
  request.device = entry->device;
  request.overlapped = overlapped;
  request.event = overlapped != nullptr ? overlapped->hEvent : nullptr;
  // Only the pointer is stored. The bytes are read when the transfer completes, so the caller of
  // an overlapped write must keep the buffer valid and unchanged until then.
  request.source = buffer;
  request.length = bufferLength;
  request.pipeId = pipeId;
  // Worked out before the request joins those under way, so that the transfer does not wait for
  // itself.
  request.due = sim.bulkDue(entry->device, bufferLength);
  static_assert(sizeof(ULONG) == sizeof(DWORD), "a ULONG count is a DWORD count");
  return tevsim::RunRequest(call, request, lengthTransferred, overlapped != nullptr);
}

BOOL WINAPI WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("WinUsb_AbortPipe", HandleArgument(interfaceHandle) + " pipeId=" + tevsim::Hex(pipeId),
            sim.targetOf(interfaceHandle));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  HandleEntry* entry = WinUsbFor(call, interfaceHandle);
  if (entry == nullptr) return FALSE;
  if (!sim.live(*entry)) return call.fail(ERROR_DEVICE_NOT_CONNECTED);
  if (pipeId != PanelOf(*entry).pipeId) return call.fail(ERROR_INVALID_PARAMETER);
  // Nothing is erased here, unlike in WinUsb_Free: the handle stays open, and the aborted
  // transfers keep their entries until their results are taken.
  sim.abortRequestsOf(interfaceHandle, pipeId);
  return call.succeed();
}

BOOL WINAPI WinUsb_GetOverlappedResult(WINUSB_INTERFACE_HANDLE interfaceHandle,
                                       LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                                       BOOL wait) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("WinUsb_GetOverlappedResult",
            HandleArgument(interfaceHandle) + " wait=" + (wait ? "TRUE" : "FALSE"),
            sim.targetOf(interfaceHandle));
  if (call.errorFault()) return call.fail(call.errorFault()->error);
  // Presence of the device is not checked, so unplugging the panel does not by itself keep a
  // caller from collecting the outcome of a transfer it started.
  if (WinUsbFor(call, interfaceHandle) == nullptr) return FALSE;
  if (overlapped == nullptr) return call.refuse(ERROR_INVALID_PARAMETER, "no OVERLAPPED");
  const tevsim::Request* request = sim.requestFor(overlapped);
  if (request == nullptr) {
    return call.refuse(ERROR_INVALID_PARAMETER, "no request was started with this OVERLAPPED");
  }
  // The request was found by its OVERLAPPED alone, so it may belong to another WinUSB handle or to
  // a plain file.
  if (request->handle != interfaceHandle) {
    return call.refuse(ERROR_INVALID_PARAMETER, "the request was started on another handle");
  }
  // The sequence number is passed on instead of the pointer, because requests live in a vector and
  // a pointer into it may not outlast changes made during a wait.
  return tevsim::TakeResult(call, request->sequence, bytesTransferred, wait);
}
