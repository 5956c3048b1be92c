// Panels unplugged and plugged back, under their old path or a new one, with
// counts, capability documents, updates and streams in between: every frame
// reaches the panel it was meant for, whole, the first after a replug
// included, and nothing is left open.
#include <tinyxml.h>

#include <cstdlib>
#include <random>
#include <string>

#include "support/invariants.h"
#include "support/world_test.h"
#include "tevlcd.h"

namespace tevtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kPanels = 3;
// TEVLCD_PLUG_CYCLES sets another number, for a longer soak.
int Cycles() {
  const char* text = std::getenv("TEVLCD_PLUG_CYCLES");
  const int cycles = text != nullptr ? std::atoi(text) : 0;
  return cycles > 0 ? cycles : 300;
}

class PlugCyclesTest : public WorldTest {
 protected:
  // A frame no other call sends: its first bytes carry a serial number.
  Bytes NextFrame() {
    Bytes frame(64, 0xA5);
    const std::uint32_t serial = ++frames;
    for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = (serial >> (8 * i)) & 0xFF;
    return frame;
  }

  // Whether the panel's latest bulk transfer is `frame`; else one drop.
  void ExpectLast(int panel, const Bytes& frame, const char* what) {
    const auto bulk = sim.panel(panel).bulkTransfers();
    if (bulk.empty() || bulk.back().bytes != frame) {
      ++dropped;
      ADD_FAILURE() << what << ": panel " << panel << " did not get frame " << frames;
    }
  }

  // Each panel's number of bulk transfers, to tell that no other panel got one.
  std::vector<std::size_t> BulkCounts() {
    std::vector<std::size_t> counts;
    for (int p = 0; p < kPanels; ++p) counts.push_back(sim.panel(p).bulkTransfers().size());
    return counts;
  }

  void ExpectOnlyGrew(const std::vector<std::size_t>& before, int panel, std::size_t by) {
    const std::vector<std::size_t> after = BulkCounts();
    for (int p = 0; p < kPanels; ++p) {
      const std::size_t grew =
          after[static_cast<std::size_t>(p)] - before[static_cast<std::size_t>(p)];
      if (grew != (p == panel ? by : 0)) {
        ++misrouted;
        ADD_FAILURE() << "panel " << p << " got " << grew << " transfers, frame " << frames;
      }
    }
  }

  std::uint32_t frames = 0;
  int dropped = 0;
  int misrouted = 0;
};

TEST_F(PlugCyclesTest, EveryFrameArrivesOnItsPanelThroughUnplugAndReplug) {
  for (int i = 0; i < kPanels; ++i) sim.addPanel();
  std::mt19937 random(20261223);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  const int cycles = Cycles();
  for (int cycle = 0; cycle < cycles && !HasFailure(); ++cycle) {
    SCOPED_TRACE(testing::Message() << "cycle " << cycle);
    // What was received and traced so far is not looked at again; a long
    // soak would otherwise grow its records without bound.
    sim.clearRecords();
    const int panel = pick(kPanels);
    sim.unplug(panel);
    if (pick(3) == 0) {
      EXPECT_EQ(library->CheckNumberOfSupportedDevices(), kPanels - 1);
    }
    // Mostly the same path, as a panel plugged back into its port has.
    sim.replug(panel, /*samePath=*/pick(4) != 0);

    for (int action = 0, actions = 1 + pick(3); action < actions; ++action) {
      switch (pick(5)) {
        case 0:
          EXPECT_EQ(library->CheckNumberOfSupportedDevices(), kPanels);
          break;
        case 1: {
          TiXmlDocument doc;
          library->GetLCDCapability(&doc);
          const TiXmlElement* root = doc.FirstChildElement("root");
          int devices = 0;
          for (const TiXmlElement* d = root ? root->FirstChildElement("device") : nullptr;
               d != nullptr; d = d->NextSiblingElement("device")) {
            ++devices;
          }
          EXPECT_EQ(devices, kPanels);
          break;
        }
        case 2: {
          const int index = pick(kPanels);
          const Bytes frame = NextFrame();
          const auto before = BulkCounts();
          library->UpdatePanelFromBuffer(index, frame.data(), 64);
          ExpectLast(index, frame, "update");
          ExpectOnlyGrew(before, index, 1);
          break;
        }
        case 3: {
          const Bytes frame = NextFrame();
          library->UpdatePanelFromBuffer(TEVLCD_ALL_PANELS, frame.data(), 64);
          for (int p = 0; p < kPanels; ++p) ExpectLast(p, frame, "update of all");
          break;
        }
        case 4: {
          const int index = pick(kPanels);
          const auto before = BulkCounts();
          EXPECT_EQ(library->OpenPanelStream(index), TEVLCD_OK);
          for (int f = 0; f < 2; ++f) {
            const Bytes frame = NextFrame();
            EXPECT_EQ(library->SendStreamFrame(index, frame.data(), 64), TEVLCD_OK);
            ExpectLast(index, frame, "stream");
          }
          ExpectOnlyGrew(before, index, 2);
          EXPECT_EQ(library->ClosePanelStream(index), TEVLCD_OK);
          break;
        }
      }
    }
    // The world keeps every handle it ever made; past the first cycles a
    // soak looks at them every hundredth cycle.
    if (cycle < 300 || cycle % 100 == 0) {
      EXPECT_EQ(BrokenInvariant(sim, in(), 0), "");
    }
  }
  EXPECT_EQ(BrokenInvariant(sim, in(), 0), "");
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(misrouted, 0);
  EXPECT_GT(frames, static_cast<std::uint32_t>(cycles));
  RecordProperty("frames", static_cast<int>(frames));
}

}  // namespace
}  // namespace tevtest
