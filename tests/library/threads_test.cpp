// Calls from five threads at once (updates, counts, capability documents,
// panel descriptions and a stream) take turns inside the library: every call
// does what it does when it is the only one, and the module-wide tables come
// out whole. Built with
// the thread sanitizer (scripts/tsan.sh), a call that escaped the library's
// lock would show as a data race.
#include <tinyxml.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/invariants.h"
#include "support/world_test.h"
#include "tevlcd.h"

namespace tevtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kPanels = 3;
constexpr int kStreamPanel = 1;
constexpr int kRounds = 40;

int DevicesDescribed(const TiXmlDocument& doc) {
  int devices = 0;
  const TiXmlElement* root = doc.FirstChildElement("root");
  for (const TiXmlElement* d = root ? root->FirstChildElement("device") : nullptr; d != nullptr;
       d = d->NextSiblingElement("device")) {
    ++devices;
  }
  return devices;
}

using ThreadsTest = WorldTest;

TEST_F(ThreadsTest, FiveThreadsAtOnceEachGetWhatTheyWouldAlone) {
  for (int i = 0; i < kPanels; ++i) sim.addPanel();
  const Bytes updateFrame(120, 0x11);
  const Bytes streamFrame(90, 0x77);
  const LoadedLibrary& lib = *library;

  std::atomic<int> wrongCounts{0};
  std::atomic<int> wrongDocuments{0};
  std::atomic<int> wrongDescriptions{0};
  std::atomic<int> wrongStreamResults{0};
  std::atomic<int> streamFramesSent{0};
  std::atomic<bool> go{false};
  const auto waitForGo = [&] {
    while (!go.load()) std::this_thread::yield();
  };

  std::thread updater([&] {
    waitForGo();
    for (int r = 0; r < kRounds; ++r) {
      lib.UpdatePanelFromBuffer(r % 2 == 0 ? TEVLCD_ALL_PANELS : r % kPanels, updateFrame.data(),
                                static_cast<std::int32_t>(updateFrame.size()));
    }
  });
  std::thread counter([&] {
    waitForGo();
    for (int r = 0; r < kRounds; ++r) {
      if (lib.CheckNumberOfSupportedDevices() != kPanels) ++wrongCounts;
    }
  });
  std::thread describer([&] {
    waitForGo();
    for (int r = 0; r < kRounds; ++r) {
      TiXmlDocument doc;
      lib.GetLCDCapability(&doc);
      if (DevicesDescribed(doc) != kPanels) ++wrongDocuments;
    }
  });
  std::vector<std::string> paths;
  for (const tevsim::Panel& panel : sim.panels()) {
    paths.emplace_back(panel.config.hidPath.begin(), panel.config.hidPath.end());
  }
  std::thread informer([&] {
    waitForGo();
    for (int r = 0; r < kRounds; ++r) {
      const int index = r % kPanels;
      TevlcdPanelInfo info = {};
      info.size = sizeof info;
      const bool right = lib.GetPanelInfo(index, &info) == TEVLCD_OK && info.width == 320 &&
                         info.height == 240 && std::string(info.firmware) == "1.02" &&
                         info.path == paths[static_cast<std::size_t>(index)];
      if (!right) ++wrongDescriptions;
    }
  });
  std::thread streamer([&] {
    waitForGo();
    for (int r = 0; r < kRounds; ++r) {
      if (lib.OpenPanelStream(kStreamPanel) != TEVLCD_OK) ++wrongStreamResults;
      for (int f = 0; f < 3; ++f) {
        const std::int32_t result = lib.SendStreamFrame(
            kStreamPanel, streamFrame.data(), static_cast<std::int32_t>(streamFrame.size()));
        // An update in between ends the stream: that, and only that, is not OK.
        if (result == TEVLCD_OK) {
          ++streamFramesSent;
        } else if (result != TEVLCD_ERROR_NOT_OPEN) {
          ++wrongStreamResults;
        }
      }
      const std::int32_t closed = lib.ClosePanelStream(kStreamPanel);
      if (closed != TEVLCD_OK && closed != TEVLCD_ERROR_NOT_OPEN) ++wrongStreamResults;
    }
  });
  go = true;
  for (std::thread* t : {&updater, &counter, &describer, &informer, &streamer}) t->join();

  EXPECT_EQ(wrongCounts.load(), 0);
  EXPECT_EQ(wrongDocuments.load(), 0);
  EXPECT_EQ(wrongDescriptions.load(), 0);
  EXPECT_EQ(wrongStreamResults.load(), 0);
  EXPECT_EQ(BrokenInvariant(sim, in(), 0), "");
  for (const auto& message : sim.debugMessages()) {
    EXPECT_EQ(message, "[DADOZI][dll] FW Verison = 1.02\n");
  }

  int streamFramesSeen = 0;
  for (const tevsim::Panel& panel : sim.panels()) {
    SCOPED_TRACE(testing::Message() << "panel " << panel.id);
    // The start-up sequence went once, before every frame, and whole: no
    // call restarted a panel another had taken up. (The version queries of
    // the counts, 0x82, may come at any point.)
    std::vector<std::string> arrivals;
    for (const std::string& arrival : Arrivals(panel)) {
      if (arrival != "hid:82") arrivals.push_back(arrival);
    }
    ASSERT_GE(arrivals.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(arrivals.begin(), arrivals.begin() + 3),
              (std::vector<std::string>{"hid:D0", "hid:51", "hid:7F"}));
    for (std::size_t i = 3; i < arrivals.size(); ++i) EXPECT_NE(arrivals[i], "hid:D0");
    // Every frame arrived whole, and stream frames only on the stream's panel.
    for (const tevsim::Received& bulk : panel.bulkTransfers()) {
      const bool stream = bulk.bytes == streamFrame;
      EXPECT_TRUE(stream || bulk.bytes == updateFrame);
      if (stream) {
        EXPECT_EQ(panel.id, kStreamPanel);
        ++streamFramesSeen;
      }
    }
  }
  EXPECT_EQ(streamFramesSeen, streamFramesSent.load());
  EXPECT_GT(streamFramesSent.load(), 0);
}

}  // namespace
}  // namespace tevtest
