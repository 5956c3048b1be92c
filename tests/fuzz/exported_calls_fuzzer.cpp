// Turns its input into a device world and a sequence of exported calls with
// arbitrary arguments, with panels plugged and unplugged and platform calls
// failing between the calls, and stops at the first broken invariant.
#include <fuzzer/FuzzedDataProvider.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/invariants.h"
#include "support/loaded_library.h"

namespace {

using tevsim::FaultKind;

constexpr std::int32_t kInterestingIndices[] = {0,  1,   2,   3,   -1,        49,
                                                50, 254, 255, 256, INT32_MIN, INT32_MAX};
constexpr std::int32_t kInterestingLengths[] = {-1, 0, 1, 65, 230400, INT32_MIN};
constexpr std::size_t kLargestFrame = 300000;

// Calls that can fail at once, and those that only a vanishing device can
// upset: a wait on a valid event, the cancellation of a pending request and
// the wait for its end do not fail while the request and its handle exist,
// and the library relies on that to know when a buffer is free again.
const char* const kCanFail[] = {"SetupDiGetClassDevsW",
                                "SetupDiEnumDeviceInfo",
                                "SetupDiEnumDeviceInterfaces",
                                "SetupDiGetDeviceInterfaceDetailW",
                                "CreateFileW",
                                "HidD_GetAttributes",
                                "ReadFile",
                                "WriteFile",
                                "CreateEventW",
                                "WinUsb_Initialize",
                                "WinUsb_QueryPipe",
                                "WinUsb_WritePipe",
                                "CM_Get_Parent",
                                "CM_Get_Device_IDW"};
const char* const kOnlyDeviceGone[] = {"GetOverlappedResult", "WaitForSingleObject", "CancelIoEx",
                                       "WinUsb_AbortPipe"};
constexpr std::uint32_t kErrors[] = {ERROR_GEN_FAILURE,          ERROR_ACCESS_DENIED,
                                     ERROR_DEVICE_NOT_CONNECTED, ERROR_FILE_NOT_FOUND,
                                     ERROR_NOT_ENOUGH_MEMORY,    ERROR_INVALID_HANDLE};

[[noreturn]] void Broken(const std::string& what, const std::string& step) {
  std::fprintf(stderr, "broken invariant after %s: %s\n", step.c_str(), what.c_str());
  std::abort();
}

void BuildWorld(FuzzedDataProvider& in, tevsim::World& world) {
  const int panels = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < panels; ++i) {
    tevsim::PanelConfig config;
    config.answers = in.ConsumeIntegralInRange(0, 7) != 0;
    config.replyDelay = in.ConsumeIntegralInRange<tevsim::Micros>(0, 1500000);
    config.hidOpenFails = in.ConsumeIntegralInRange(0, 15) == 0;
    const std::uint8_t pipes[] = {0x01, 0x02, 0x81};
    config.pipeId = in.PickValueInArray(pipes);
    if (in.ConsumeBool()) {
      tevsim::Report version{};
      for (std::size_t b = 0; b < version.size(); ++b)
        version[b] = in.ConsumeIntegral<std::uint8_t>();
      config.replies.push_back({0x82, version});
    }
    world.addPanel(config);
  }
  const int others = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < others; ++i) {
    tevsim::HidDeviceConfig config;
    config.vendorId = in.ConsumeBool() ? 0x0B05 : in.ConsumeIntegral<std::uint16_t>();
    config.productId = in.ConsumeBool() ? 0x1988 : in.ConsumeIntegral<std::uint16_t>();
    config.heldExclusively = in.ConsumeIntegralInRange(0, 3) == 0;
    config.attributesFail = in.ConsumeIntegralInRange(0, 3) == 0;
    config.detailQueryFails = in.ConsumeIntegralInRange(0, 3) == 0;
    world.addHidDevice(config);
  }
  if (in.ConsumeBool()) {
    std::vector<int> order;
    for (int i = 0; i < panels; ++i) order.push_back(in.ConsumeIntegralInRange(0, panels));
    world.setWinUsbOrder(order);
  }
  world.setLinkModel(in.ConsumeBool());
}

std::int32_t Index(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? in.PickValueInArray(kInterestingIndices)
                          : in.ConsumeIntegral<std::int32_t>();
}

std::int32_t Length(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? in.PickValueInArray(kInterestingLengths)
                          : in.ConsumeIntegralInRange<std::int32_t>(0, kLargestFrame);
}

std::string RunStep(FuzzedDataProvider& in, tevsim::World& world,
                    const tevtest::LoadedLibrary& library, std::vector<std::uint8_t>& frame) {
  const int panels = static_cast<int>(world.panels().size());
  switch (in.ConsumeIntegralInRange(0, 10)) {
    case 0:
      library.CheckNumberOfSupportedDevices();
      return "CheckNumberOfSupportedDevices";
    case 1: {
      if (in.ConsumeIntegralInRange(0, 7) == 0) {
        library.GetLCDCapability(nullptr);
        return "GetLCDCapability(null)";
      }
      TiXmlDocument doc;
      library.GetLCDCapability(&doc);
      return "GetLCDCapability";
    }
    case 2:
    case 3: {
      const std::int32_t index = Index(in);
      const std::int32_t length = Length(in);
      // The buffer holds as many bytes as the length says, or is null; a
      // caller that lies about its buffer is not the library's to survive.
      const bool null = in.ConsumeIntegralInRange(0, 7) == 0;
      if (!null && length > 0)
        frame.assign(static_cast<std::size_t>(length), in.ConsumeIntegral<std::uint8_t>());
      library.UpdatePanelFromBuffer(index, null || length <= 0 ? nullptr : frame.data(), length);
      return "UpdatePanelFromBuffer(" + std::to_string(index) + ", " + std::to_string(length) + ")";
    }
    case 4:
      if (panels > 0) world.unplug(in.ConsumeIntegralInRange(0, panels - 1));
      return "unplug";
    case 5:
      if (panels > 0) world.replug(in.ConsumeIntegralInRange(0, panels - 1), in.ConsumeBool());
      return "replug";
    case 6: {
      tevsim::Fault fault;
      fault.occurrence = in.ConsumeIntegralInRange(0, 6);
      if (in.ConsumeIntegralInRange(0, 4) == 0) {
        fault.operation = in.PickValueInArray(kOnlyDeviceGone);
        fault.kind = FaultKind::DeviceGone;
      } else {
        fault.operation = in.PickValueInArray(kCanFail);
        const FaultKind kinds[] = {FaultKind::Error, FaultKind::NeverEnds, FaultKind::DeviceGone};
        fault.kind = in.PickValueInArray(kinds);
      }
      fault.error = in.PickValueInArray(kErrors);
      world.addFault(fault);
      return "fault";
    }
    case 7:
      world.clearFaults();
      return "clear faults";
    case 8: {
      const std::int32_t index = Index(in);
      library.OpenPanelStream(index);
      return "OpenPanelStream(" + std::to_string(index) + ")";
    }
    case 9: {
      const std::int32_t index = Index(in);
      const std::int32_t length = Length(in);
      const bool null = in.ConsumeIntegralInRange(0, 7) == 0;
      if (!null && length > 0) {
        frame.assign(static_cast<std::size_t>(length), in.ConsumeIntegral<std::uint8_t>());
      }
      library.SendStreamFrame(index, null || length <= 0 ? nullptr : frame.data(), length);
      return "SendStreamFrame(" + std::to_string(index) + ", " + std::to_string(length) + ")";
    }
    default: {
      const std::int32_t index = Index(in);
      library.ClosePanelStream(index);
      return "ClosePanelStream(" + std::to_string(index) + ")";
    }
  }
}

}  // namespace

// libFuzzer cannot follow an instrumented library that is unloaded, so one
// copy stays loaded for the whole run and is returned to its state right
// after load before every input, by the teardown that unloading runs.
const tevtest::LoadedLibrary& Library() {
  static const tevtest::LoadedLibrary* library = new tevtest::LoadedLibrary();
  return *library;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tevtest::LoadedLibrary& library = Library();
  FuzzedDataProvider in(data, size);
  tevsim::World& world = tevsim::world();
  world.reset();
  BuildWorld(in, world);

  std::vector<std::uint8_t> frame;
  for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
    const std::size_t messages = world.debugMessages().size();
    const std::string name = RunStep(in, world, library, frame);
    const std::string broken = tevtest::BrokenInvariant(world, library.internals(), messages);
    if (!broken.empty()) Broken(broken, name);
  }
  library.internals().resetAsAfterLoad();
  // The teardown releases everything the library held.
  if (!world.openHandles().empty()) Broken("a handle outlived the teardown", "teardown");
  world.reset();
  return 0;
}
