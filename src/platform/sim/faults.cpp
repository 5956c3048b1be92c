// Scripted moments and faults, checked before every platform call.
#include "platform/sim/world_impl.h"

namespace tevsim {

// Counts a call against the scripted moments, runs those that are due, and then works out which
// faults apply to it. Since actions run first, a fault they add can already hit this same call. A
// DeviceGone fault unplugs the device before the call does its work.
CallFaults World::Impl::beforeCall(const char* operation, const CallTarget& target) {
  // Actions run outside the loop: one may well add moments or faults.
  std::vector<std::function<void()>> actions;
  for (Moment& moment : moments) {
    // Testing for equality fires a moment once, at its own occurrence.
    if (moment.operation == operation && ++moment.seen == moment.occurrence) {
      actions.push_back(moment.action);
    }
  }
  for (const std::function<void()>& action : actions) action();

  CallFaults result;
  bool deviceGone = false;
  for (FaultState& state : faults) {
    const Fault& fault = state.fault;
    if (fault.operation != operation) continue;
    if (!fault.path.empty() && !SamePath(fault.path, target.path)) continue;
    ++state.seen;
    // Occurrence 0 means every matching call. Calls on other paths were skipped before counting,
    // so 2 means the second call on this path.
    if (fault.occurrence != 0 && state.seen != fault.occurrence) continue;
    switch (fault.kind) {
      case FaultKind::Error:
        if (!result.error) result.error = fault;
        break;
      case FaultKind::NeverEnds:
        result.neverEnds = true;
        break;
      case FaultKind::DeviceGone:
        deviceGone = true;
        break;
    }
  }
  if (deviceGone) {
    // A call that names only a path, such as an open, has its device looked up.
    int device = target.device;
    if (device < 0 && !target.path.empty())
      device = presentDeviceWithPath(target.path).value_or(-1);
    if (device >= 0) unplugDevice(device);
  }
  return result;
}

}  // namespace tevsim
