// Turns its input into a device world and a sequence of exported calls with
// arbitrary arguments, with panels plugged and unplugged and platform calls
// failing between the calls, and stops at the first broken invariant: of the
// handles and messages, of the stream results, and of what the panels
// received.
#include <fuzzer/FuzzedDataProvider.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzzed_world.h"
#include "panel_traffic.h"
#include "run_tallies.h"
#include "stream_results.h"
#include "support/invariants.h"
#include "support/loaded_library.h"
#include "tevlcd.h"

namespace {

using tevfuzz::StepIntent;
using tevfuzz::StreamCall;
using tevsim::FaultKind;

constexpr int kSteps = 16;
constexpr std::int32_t kInterestingIndices[] = {0,  1,   2,   3,   -1,        49,
                                                50, 254, 255, 256, INT32_MIN, INT32_MAX};
constexpr std::int32_t kInterestingLengths[] = {-1, 0, 1, 65, 230400, INT32_MIN};
constexpr std::int32_t kFullFrame = 230400;
constexpr std::int32_t kSmallFrame = 4096;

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
                                       "WinUsb_AbortPipe",    "WinUsb_WritePipe",    "WriteFile"};
constexpr std::uint32_t kErrors[] = {
    ERROR_GEN_FAILURE,       ERROR_ACCESS_DENIED,  ERROR_DEVICE_NOT_CONNECTED, ERROR_FILE_NOT_FOUND,
    ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_HANDLE, ERROR_SHARING_VIOLATION};
// Errors with which a transfer is refused while the device stays.
constexpr std::uint32_t kRefusals[] = {ERROR_GEN_FAILURE, ERROR_ACCESS_DENIED,
                                       ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_HANDLE,
                                       ERROR_SEM_TIMEOUT};

// One input's run: the world, what the fuzzer knows of it, and the steps so far.
struct Run {
  tevsim::World& world;
  const tevtest::LoadedLibrary& library;
  tevfuzz::FuzzedWorld built;
  tevfuzz::StreamModel streams;
  tevfuzz::StartUpOrder order;
  std::vector<int> lives;    // per panel: how often it was plugged back in
  bool faultsArmed = false;  // a fault was added since the faults were last cleared
  bool faultSeen = false;    // a fault was added in this run
  // A device-gone fault may have taken away a device that is not a panel,
  // which nothing plugs back and the world does not show.
  bool othersMayBeGone = false;
  std::vector<std::uint8_t> frame;
  std::vector<std::string> steps;
};

[[noreturn]] void Broken(const Run& run, const std::string& what) {
  for (const std::string& step : run.steps) std::fprintf(stderr, "  %s\n", step.c_str());
  std::fprintf(stderr, "broken invariant after %s: %s\n", run.steps.back().c_str(), what.c_str());
  std::abort();
}

std::int32_t Index(FuzzedDataProvider& in, const Run& run) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return in.PickValueInArray(kInterestingIndices);
    case 1:
      return in.ConsumeIntegral<std::int32_t>();
    case 2:
      return TEVLCD_ALL_PANELS;
    default: {
      const int panels = static_cast<int>(run.world.panels().size());
      return in.ConsumeIntegralInRange(0, std::max(panels, 1) - 1);
    }
  }
}

// Mostly an index with a stream open, when there is one.
std::int32_t StreamIndex(FuzzedDataProvider& in, const Run& run) {
  std::vector<std::int32_t> open;
  for (std::size_t i = 0; i < run.streams.open.size(); ++i) {
    if (run.streams.open[i]) open.push_back(static_cast<std::int32_t>(i));
  }
  if (!open.empty() && in.ConsumeIntegralInRange(0, 3) != 0) {
    return open[in.ConsumeIntegralInRange<std::size_t>(0, open.size() - 1)];
  }
  return Index(in, run);
}

// A frame whose every byte tells its place, so that a byte lost, moved or
// changed shows; null now and then, with lengths the library must refuse.
const std::uint8_t* Frame(FuzzedDataProvider& in, Run& run, std::int32_t* length) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      *length = in.PickValueInArray(kInterestingLengths);
      break;
    case 1:
      *length = kFullFrame;
      break;
    default:
      *length = in.ConsumeIntegralInRange<std::int32_t>(1, kSmallFrame);
  }
  run.frame.clear();
  if (in.ConsumeIntegralInRange(0, 7) == 0 || *length <= 0) return nullptr;
  const auto seed = in.ConsumeIntegral<std::uint8_t>();
  const auto stride = static_cast<std::uint8_t>(in.ConsumeIntegral<std::uint8_t>() | 1);
  run.frame.resize(static_cast<std::size_t>(*length));
  for (std::size_t k = 0; k < run.frame.size(); ++k) {
    run.frame[k] = static_cast<std::uint8_t>(seed + stride * k + (k >> 8));
  }
  return run.frame.data();
}

tevsim::Fault FuzzedFault(FuzzedDataProvider& in, const Run& run) {
  tevsim::Fault fault;
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
    case 1: {
      fault.occurrence = in.ConsumeIntegralInRange(0, 6);
      fault.operation = in.PickValueInArray(kCanFail);
      const FaultKind kinds[] = {FaultKind::Error, FaultKind::NeverEnds, FaultKind::DeviceGone};
      fault.kind = in.PickValueInArray(kinds);
      fault.error = in.PickValueInArray(kErrors);
      break;
    }
    case 2:
    case 3:
      // The next frame never goes out: the wait for it times out.
      fault = {"WinUsb_WritePipe", 1, FaultKind::NeverEnds, ERROR_GEN_FAILURE, {}};
      break;
    case 4:
      fault = {"WinUsb_WritePipe", 1, FaultKind::Error, in.PickValueInArray(kRefusals), {}};
      break;
    case 5: {
      const FaultKind kinds[] = {FaultKind::Error, FaultKind::NeverEnds};
      fault = {"WriteFile",
               in.ConsumeIntegralInRange(1, 4),
               in.PickValueInArray(kinds),
               in.PickValueInArray(kRefusals),
               {}};
      break;
    }
    case 6:
      fault = {"CreateEventW",
               in.ConsumeIntegralInRange(1, 3),
               FaultKind::Error,
               ERROR_NOT_ENOUGH_MEMORY,
               {}};
      break;
    default:
      fault = {in.PickValueInArray(kOnlyDeviceGone),
               in.ConsumeIntegralInRange(1, 3),
               FaultKind::DeviceGone,
               ERROR_DEVICE_NOT_CONNECTED,
               {}};
  }
  // Now and then only the calls on one panel's interfaces count: a passing
  // miss of one panel among others.
  const int panels = static_cast<int>(run.world.panels().size());
  if (panels > 0 && in.ConsumeIntegralInRange(0, 3) == 0) {
    const tevsim::Panel& panel = run.world.panels()[in.ConsumeIntegralInRange(0, panels - 1)];
    fault.path = in.ConsumeBool() ? panel.config.hidPath : panel.config.winusbPath;
  }
  return fault;
}

bool PresentInLife(const Run& run, int panelId, int life) {
  return panelId >= 0 && run.world.panels()[static_cast<std::size_t>(panelId)].present &&
         run.lives[static_cast<std::size_t>(panelId)] == life;
}

// Runs one step; what it asked the library to send goes to `intent`. Empty,
// or what was wrong with a result.
std::string RunStep(FuzzedDataProvider& in, Run& run, const std::vector<int>& expected, bool clean,
                    StepIntent& intent) {
  const tevtest::LoadedLibrary& library = run.library;
  tevsim::World& world = run.world;
  const int panels = static_cast<int>(world.panels().size());
  auto panelAt = [&](std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < expected.size()
               ? expected[static_cast<std::size_t>(index)]
               : -1;
  };
  const int step = in.ConsumeIntegralInRange(0, 15);
  switch (step) {
    case 0: {
      run.steps.push_back("CheckNumberOfSupportedDevices");
      intent.kind = StepIntent::Kind::Count;
      const std::int32_t count = library.CheckNumberOfSupportedDevices();
      if (clean && count != static_cast<std::int32_t>(expected.size())) {
        return "a count of " + std::to_string(count) + " for " + std::to_string(expected.size());
      }
      return "";
    }
    case 1: {
      if (in.ConsumeIntegralInRange(0, 7) == 0) {
        run.steps.push_back("GetLCDCapability(null)");
        library.GetLCDCapability(nullptr);
        return "";
      }
      run.steps.push_back("GetLCDCapability");
      TiXmlDocument doc;
      library.GetLCDCapability(&doc);
      return "";
    }
    case 2:
    case 3:
    case 4: {
      const std::int32_t index = Index(in, run);
      std::int32_t length = 0;
      const std::uint8_t* buffer = Frame(in, run, &length);
      run.steps.push_back("UpdatePanelFromBuffer(" + std::to_string(index) + ", " +
                          (buffer == nullptr ? "null" : "frame") + ", " + std::to_string(length) +
                          ")");
      intent.kind = StepIntent::Kind::Update;
      intent.index = index;
      intent.sends = length >= 0 && (buffer != nullptr || length == 0);
      intent.frame = run.frame;
      library.UpdatePanelFromBuffer(index, buffer, length);
      // An update that starts ends every stream; one refused for its
      // arguments leaves them.
      if (intent.sends) run.streams.open.fill(false);
      return "";
    }
    case 5:
      if (panels > 0) {
        const int id = in.ConsumeIntegralInRange(0, panels - 1);
        run.steps.push_back("unplug panel " + std::to_string(id));
        world.unplug(id);
      } else {
        run.steps.push_back("unplug nothing");
      }
      return "";
    case 6:
      if (panels > 0) {
        const int id = in.ConsumeIntegralInRange(0, panels - 1);
        const bool samePath = in.ConsumeBool();
        run.steps.push_back("replug panel " + std::to_string(id) +
                            (samePath ? " under its path" : " under a new path"));
        world.replug(id, samePath);
        ++run.lives[static_cast<std::size_t>(id)];
        run.order.newLife(id);
      } else {
        run.steps.push_back("replug nothing");
      }
      return "";
    case 7:
    case 8: {
      const tevsim::Fault fault = FuzzedFault(in, run);
      run.steps.push_back("fault: " + fault.operation + " #" + std::to_string(fault.occurrence) +
                          " kind " + std::to_string(static_cast<int>(fault.kind)) + " error " +
                          std::to_string(fault.error) + (fault.path.empty() ? "" : " on one path"));
      world.addFault(fault);
      run.othersMayBeGone = run.othersMayBeGone || fault.kind == FaultKind::DeviceGone;
      run.faultsArmed = true;
      run.faultSeen = true;
      return "";
    }
    case 9:
      run.steps.push_back("clear faults");
      world.clearFaults();
      run.faultsArmed = false;
      return "";
    case 10:
    case 11: {
      const std::int32_t index = Index(in, run);
      run.steps.push_back("OpenPanelStream(" + std::to_string(index) + ")");
      intent.kind = StepIntent::Kind::OpenStream;
      intent.index = index;
      const std::int32_t result = library.OpenPanelStream(index);
      const std::string wrong =
          tevfuzz::CheckStreamResult(StreamCall::Open, index, true, result, run.streams);
      if (!wrong.empty() || index < 0 || index >= tevfuzz::kStreamIndices) return wrong;
      const auto i = static_cast<std::size_t>(index);
      run.streams.open[i] = result == TEVLCD_OK;
      run.streams.panel[i] = clean ? panelAt(index) : -1;
      run.streams.life[i] =
          run.streams.panel[i] >= 0 ? run.lives[static_cast<std::size_t>(run.streams.panel[i])] : 0;
      if (clean) {
        const int panel = panelAt(index);
        const bool opens = panel >= 0 && tevfuzz::TakesFrames(world, run.built, panel);
        if ((result == TEVLCD_OK) != opens) {
          return "OpenPanelStream(" + std::to_string(index) + ") gave " + std::to_string(result);
        }
      }
      return "";
    }
    case 12:
    case 13:
    case 14: {
      const std::int32_t index = StreamIndex(in, run);
      std::int32_t length = 0;
      const std::uint8_t* buffer = Frame(in, run, &length);
      // One step in three sends through SendStreamFrames, one frame in the
      // call, which must give what SendStreamFrame would.
      const bool batch = step == 14;
      run.steps.push_back(std::string(batch ? "SendStreamFrames(" : "SendStreamFrame(") +
                          std::to_string(index) + ", " + (buffer == nullptr ? "null" : "frame") +
                          ", " + std::to_string(length) + ")");
      const bool goodFrame = buffer != nullptr && length > 0;
      const bool open = index >= 0 && index < tevfuzz::kStreamIndices &&
                        run.streams.open[static_cast<std::size_t>(index)];
      const int panel = open ? run.streams.panel[static_cast<std::size_t>(index)] : -1;
      // A stream to a panel that was unplugged since, or plugged back, holds
      // dead handles: nothing of the frame may arrive anywhere.
      const bool there =
          panel < 0 || PresentInLife(run, panel, run.streams.life[static_cast<std::size_t>(index)]);
      intent.kind = StepIntent::Kind::StreamFrame;
      intent.index = index;
      intent.sends = goodFrame && open && there;
      intent.frame = run.frame;
      intent.streamPanel = panel;
      std::int32_t result = TEVLCD_OK;
      if (batch) {
        const TevlcdStreamFrame frame = {index, buffer, length};
        std::int32_t each = -1;
        result = library.SendStreamFrames(&frame, 1, &each);
        if (each != result) {
          return "SendStreamFrames gave " + std::to_string(result) + " and " +
                 std::to_string(each) + " for its one frame";
        }
      } else {
        result = library.SendStreamFrame(index, buffer, length);
      }
      const std::string wrong =
          tevfuzz::CheckStreamResult(StreamCall::Send, index, goodFrame, result, run.streams);
      if (!wrong.empty()) return wrong;
      if (result == TEVLCD_ERROR_DEVICE_GONE)
        run.streams.open[static_cast<std::size_t>(index)] = false;
      // Nothing failing, a stream to a panel that is still there takes the
      // frame, and one to a panel that went says so.
      if (clean && goodFrame && open && panel >= 0) {
        if (result != (there ? TEVLCD_OK : TEVLCD_ERROR_DEVICE_GONE)) {
          return "SendStreamFrame(" + std::to_string(index) + ") gave " + std::to_string(result);
        }
      }
      return "";
    }
    default: {
      const std::int32_t index = StreamIndex(in, run);
      run.steps.push_back("ClosePanelStream(" + std::to_string(index) + ")");
      const std::int32_t result = library.ClosePanelStream(index);
      const std::string wrong =
          tevfuzz::CheckStreamResult(StreamCall::Close, index, true, result, run.streams);
      if (index >= 0 && index < tevfuzz::kStreamIndices) {
        run.streams.open[static_cast<std::size_t>(index)] = false;
      }
      return wrong;
    }
  }
}

}  // namespace

// libFuzzer cannot follow an instrumented library that is unloaded, so one
// copy stays loaded for the whole run and is returned to its state right
// after load before every input, by the teardown that unloading runs.
const tevtest::LoadedLibrary& Library() {
  static const tevtest::LoadedLibrary* library = [] {
    std::atexit(tevfuzz::PrintTallies);
    return new tevtest::LoadedLibrary();
  }();
  return *library;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  tevsim::World& world = tevsim::world();
  Run run{world, Library(), {}, {}, {}, {}, false, false, false, {}, {}};
  world.reset();
  run.built = tevfuzz::BuildWorld(in, world);
  tevfuzz::TallyWorld(world.panels().size());
  run.lives.assign(world.panels().size(), 0);
  run.steps.push_back(tevfuzz::DescribeWorld(world, run.built));
  run.order.reset(world.panels().size());

  for (int step = 0; step < kSteps && in.remaining_bytes() > 0; ++step) {
    const std::size_t messages = world.debugMessages().size();
    const tevfuzz::Marks marks = tevfuzz::MarkReceived(world);
    const std::vector<int> expected = tevfuzz::ExpectedIndices(world, run.built);
    // What no failing call disturbs, and where the panels' device indices
    // are known, must go exactly as the world says.
    const bool clean =
        !run.faultsArmed && !(run.othersMayBeGone && tevfuzz::OthersCount(run.built));
    StepIntent intent;
    std::string wrong = RunStep(in, run, expected, clean, intent);
    const int openedAt = intent.kind == StepIntent::Kind::OpenStream ? intent.index : -1;
    if (wrong.empty())
      wrong = tevfuzz::FollowStreams(run.library.internals(), run.streams, openedAt);
    if (wrong.empty()) wrong = tevtest::BrokenInvariant(world, run.library.internals(), messages);
    if (wrong.empty()) wrong = tevfuzz::CheckWhatArrived(world, marks, intent);
    if (wrong.empty() && clean) {
      wrong = tevfuzz::CheckRouting(world, run.built, marks, intent, expected);
    }
    if (wrong.empty() && !run.faultSeen) wrong = run.order.follow(world, marks);
    if (!wrong.empty()) Broken(run, wrong);
  }
  run.steps.push_back("teardown");
  run.library.internals().resetAsAfterLoad();
  // The teardown releases everything the library held.
  if (!world.openHandles().empty()) Broken(run, "a handle outlived the teardown");
  world.reset();
  return 0;
}
