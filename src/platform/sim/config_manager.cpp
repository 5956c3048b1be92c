// The device tree: each interface element hangs below the node of its USB
// device, so that the HID and WinUSB elements of one panel share a parent.
// Configuration-manager calls report through their CONFIGRET and leave the
// last error alone, as on Windows.
#include <cstring>

#include "platform/sim/call.h"

namespace {

using tevsim::Call;
using tevsim::Sim;

std::string ConfigRetText(CONFIGRET result) {
  switch (result) {
    case CR_SUCCESS:
      return "CR_SUCCESS";
    case CR_NO_SUCH_DEVNODE:
      return "CR_NO_SUCH_DEVNODE";
    case CR_BUFFER_SMALL:
      return "CR_BUFFER_SMALL";
    case tevsim::kCrInvalidPointer:
      return "CR_INVALID_POINTER";
    default:
      return "CR " + tevsim::Hex(result);
  }
}

CONFIGRET Return(Call& call, CONFIGRET result, const std::string& detail = "") {
  call.setResult(ConfigRetText(result) + detail);
  return result;
}

}  // namespace

CONFIGRET WINAPI CM_Get_Parent(PDEVINST parent, DEVINST child, ULONG flags) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("CM_Get_Parent", "devInst=" + std::to_string(child) + " flags=" + tevsim::Hex(flags));
  if (call.errorFault()) return Return(call, call.errorFault()->error);
  if (parent == nullptr) {
    call.misuse("no DEVINST to fill");
    return Return(call, tevsim::kCrInvalidPointer);
  }
  const auto node = sim.tree.find(child);
  if (node == sim.tree.end() || node->second.parent == 0) return Return(call, CR_NO_SUCH_DEVNODE);
  *parent = node->second.parent;
  return Return(call, CR_SUCCESS, " parent=" + std::to_string(*parent));
}

CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST devInst, WCHAR* buffer, ULONG bufferLength,
                                   ULONG flags) {
  const tevsim::Serialised serialised(tevsim::WorldMutex());
  tevsim::World::Impl& sim = Sim();
  Call call("CM_Get_Device_IDW", "devInst=" + std::to_string(devInst) + " length=" +
                                     std::to_string(bufferLength) + " flags=" + tevsim::Hex(flags));
  if (call.errorFault()) return Return(call, call.errorFault()->error);
  if (buffer == nullptr) {
    call.misuse("no buffer");
    return Return(call, tevsim::kCrInvalidPointer);
  }
  const auto node = sim.tree.find(devInst);
  if (node == sim.tree.end()) return Return(call, CR_NO_SUCH_DEVNODE);
  const std::wstring& id = node->second.id;
  // The length counts characters, the terminating NUL among them.
  if (bufferLength < id.size() + 1) return Return(call, CR_BUFFER_SMALL);
  std::memcpy(buffer, id.c_str(), (id.size() + 1) * sizeof(WCHAR));
  return Return(call, CR_SUCCESS, " id=" + tevsim::PathText(id));
}
