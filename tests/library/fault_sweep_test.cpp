// Every platform call of every scenario, made to fail in every way the
// simulated world can make it fail. The call sites come from the trace of a
// clean run, so a new platform call is covered without touching this file.
#include <tinyxml.h>

#include <functional>
#include <iostream>
#include <set>
#include <string>

#include "support/invariants.h"
#include "support/world_test.h"
#include "tevlcd.h"

namespace tevtest {
namespace {

using tevsim::FaultKind;
using Bytes = std::vector<std::uint8_t>;

const Bytes kFrame(96, 0x5A);

struct Scenario {
  const char* name;
  int panels;
  std::function<void(const LoadedLibrary&)> prelude;  // earlier calls, not swept
  std::function<void(const LoadedLibrary&)> act;      // the call under test
  // After the fault is gone: does the call do its work again?
  std::function<bool(const LoadedLibrary&, tevsim::World&)> worksAgain;
};

void Count(const LoadedLibrary& library) { library.CheckNumberOfSupportedDevices(); }
void UpdateZero(const LoadedLibrary& library) {
  library.UpdatePanelFromBuffer(0, kFrame.data(), static_cast<std::int32_t>(kFrame.size()));
}
void UpdateAll(const LoadedLibrary& library) {
  library.UpdatePanelFromBuffer(kAllDevices, kFrame.data(),
                                static_cast<std::int32_t>(kFrame.size()));
}
void Nothing(const LoadedLibrary&) {}

// The panel's last two arrivals are the frame and the 0x7F report.
bool ShowsTheFrame(const tevsim::Panel& panel) {
  const auto& r = panel.received;
  return r.size() >= 2 && r[r.size() - 2].channel == tevsim::Received::Channel::Bulk &&
         r[r.size() - 2].bytes == kFrame && r.back().bytes.size() == 65 &&
         r.back().bytes[1] == 0x7F;
}

bool CountsAll(const LoadedLibrary& library, tevsim::World& sim) {
  const std::int32_t count = library.CheckNumberOfSupportedDevices();
  return count == static_cast<std::int32_t>(sim.panels().size()) && !sim.debugMessages().empty() &&
         sim.debugMessages().back() == "[DADOZI][dll] FW Verison = 1.02\n";
}

bool UpdatesZero(const LoadedLibrary& library, tevsim::World& sim) {
  const std::size_t before = sim.panel(0).received.size();
  UpdateZero(library);
  return sim.panel(0).received.size() > before && ShowsTheFrame(sim.panel(0));
}

bool UpdatesAll(const LoadedLibrary& library, tevsim::World& sim) {
  UpdateAll(library);
  for (const tevsim::Panel& panel : sim.panels()) {
    if (!ShowsTheFrame(panel)) return false;
  }
  return true;
}

bool DescribesAll(const LoadedLibrary& library, tevsim::World& sim) {
  TiXmlDocument doc;
  library.GetLCDCapability(&doc);
  int devices = 0;
  const TiXmlElement* root = doc.FirstChildElement("root");
  for (const TiXmlElement* d = root ? root->FirstChildElement("device") : nullptr; d != nullptr;
       d = d->NextSiblingElement("device")) {
    ++devices;
  }
  return devices == static_cast<int>(sim.panels().size());
}

void OpenStream(const LoadedLibrary& library) { library.OpenPanelStream(0); }
void SendOnStream(const LoadedLibrary& library) {
  library.SendStreamFrame(0, kFrame.data(), static_cast<std::int32_t>(kFrame.size()));
}

// The stream at 0 opens (again, if the fault closed it) and carries a frame.
bool StreamsZero(const LoadedLibrary& library, tevsim::World& sim) {
  if (library.OpenPanelStream(0) != TEVLCD_OK) return false;
  const bool sent = library.SendStreamFrame(0, kFrame.data(),
                                            static_cast<std::int32_t>(kFrame.size())) == TEVLCD_OK;
  return sent && ShowsTheFrame(sim.panel(0));
}

bool SendsOnStream(const LoadedLibrary& library, tevsim::World& sim) {
  const std::int32_t result =
      library.SendStreamFrame(0, kFrame.data(), static_cast<std::int32_t>(kFrame.size()));
  if (result == TEVLCD_OK) return ShowsTheFrame(sim.panel(0));
  return StreamsZero(library, sim);  // a stream that ended is opened again
}

void Capability(const LoadedLibrary& library) {
  TiXmlDocument doc;
  library.GetLCDCapability(&doc);
}

const Scenario kScenarios[] = {
    {"CountFirstOnePanel", 1, Nothing, Count, CountsAll},
    {"CountLaterTwoPanels", 2,
     [](const LoadedLibrary& l) {
       Count(l);
       UpdateAll(l);
     },
     Count, CountsAll},
    {"CapabilityTwoPanels", 2, Nothing, Capability, DescribesAll},
    {"UpdateFirstOnePanel", 1, Nothing, UpdateZero, UpdatesZero},
    {"UpdateLaterOnePanel", 1, UpdateZero, UpdateZero, UpdatesZero},
    {"UpdateAllFirstTwoPanels", 2, Nothing, UpdateAll, UpdatesAll},
    {"UpdateAllLaterTwoPanels", 2, UpdateAll, UpdateAll, UpdatesAll},
    {"StreamOpenFirstOnePanel", 1, Nothing, OpenStream, StreamsZero},
    {"StreamOpenAfterUpdateTwoPanels", 2, UpdateAll, OpenStream, StreamsZero},
    {"StreamFrame", 1, OpenStream, SendOnStream, SendsOnStream},
};

// Calls that release or report cannot be made to fail in a way the library
// could act on; a device can still vanish under them.
const std::set<std::string> kCannotFail = {"Sleep",
                                           "OutputDebugStringA",
                                           "GetLastError",
                                           "SetLastError",
                                           "HidD_GetHidGuid",
                                           "CloseHandle",
                                           "SetupDiDestroyDeviceInfoList",
                                           "WinUsb_Free"};
const std::set<std::string> kRequests = {"ReadFile", "WriteFile", "WinUsb_WritePipe"};

std::vector<tevsim::Fault> FaultsFor(const std::string& operation, int occurrence) {
  std::vector<tevsim::Fault> faults;
  if (kCannotFail.count(operation) == 0) {
    faults.push_back({operation, occurrence, FaultKind::Error, ERROR_GEN_FAILURE, {}});
    faults.push_back({operation, occurrence, FaultKind::Error, ERROR_DEVICE_NOT_CONNECTED, {}});
  }
  faults.push_back({operation, occurrence, FaultKind::DeviceGone, 0, {}});
  if (kRequests.count(operation) != 0) {
    faults.push_back({operation, occurrence, FaultKind::NeverEnds, 0, {}});
  }
  return faults;
}

class FaultSweep : public WorldTest {
 protected:
  void Prepare(const Scenario& scenario) {
    restart();
    // A request aborted after a timeout must be waited for before its event
    // and buffer go.
    sim.setAbortsEndAtNextWait(true);
    for (int i = 0; i < scenario.panels; ++i) sim.addPanel();
    scenario.prelude(*library);
  }
};

TEST_F(FaultSweep, EveryCallFailingEveryWayEndsCleanlyAndTheNextCallsWork) {
  int faultPoints = 0;
  for (const Scenario& scenario : kScenarios) {
    Prepare(scenario);
    const std::size_t start = sim.trace().size();
    scenario.act(*library);
    std::vector<std::pair<std::string, int>> callPoints;
    std::map<std::string, int> seen;
    for (std::size_t i = start; i < sim.trace().size(); ++i) {
      const std::string& operation = sim.trace()[i].operation;
      callPoints.emplace_back(operation, ++seen[operation]);
    }
    ASSERT_FALSE(callPoints.empty()) << scenario.name;

    for (const auto& [operation, occurrence] : callPoints) {
      for (const tevsim::Fault& fault : FaultsFor(operation, occurrence)) {
        ++faultPoints;
        SCOPED_TRACE(testing::Message()
                     << scenario.name << ": " << operation << " #" << occurrence << " fails (kind "
                     << static_cast<int>(fault.kind) << ", error " << fault.error << ")");
        Prepare(scenario);
        const std::size_t messagesBefore = sim.debugMessages().size();
        sim.addFault(fault);
        scenario.act(*library);

        EXPECT_EQ(BrokenInvariant(sim, in(), messagesBefore), "");

        // The fault is gone and an unplugged panel is back, perhaps under its
        // old path: within a few calls the scenario does its work again.
        sim.clearFaults();
        for (const tevsim::Panel& panel : sim.panels()) {
          if (!panel.present) sim.replug(panel.id, /*samePath=*/true);
        }
        bool works = false;
        for (int attempt = 0; attempt < 3 && !works; ++attempt) {
          works = scenario.worksAgain(*library, sim);
        }
        EXPECT_TRUE(works);
        if (!works) {
          for (const auto& panel : sim.panels()) {
            std::cout << "panel " << panel.id << (panel.present ? "" : " absent") << ":";
            for (const auto& r : panel.received)
              std::cout << " " << r.bytes.size() << "/" << int(r.bytes.size() > 1 ? r.bytes[1] : 0);
            std::cout << "\n";
          }
          for (const auto& m : sim.debugMessages()) std::cout << m;
        }
        EXPECT_EQ(BrokenInvariant(sim, in(), 0), "");
        if (HasFailure()) return;  // one broken fault point tells enough
      }
    }
  }
  std::cout << "fault sweep: " << faultPoints << " fault points\n";
  RecordProperty("fault_points", faultPoints);
}

}  // namespace
}  // namespace tevtest
