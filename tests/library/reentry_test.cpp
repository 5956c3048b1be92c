// A host's hook on the debug output runs on the thread that is inside the
// library, and may call back into it. Such a call must not wait for the
// lock its own thread holds: it returns at once with its failure result and
// touches nothing, and the call it came from goes on as if it had not been
// made.
#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>

#include "support/world_test.h"
#include "tevlcd.h"

namespace tevtest {
namespace {

using Strings = std::vector<std::string>;

// What the library gave the hook, for each call it made from there.
struct FromTheHook {
  std::int32_t count = -1;
  bool documentEmpty = false;
  std::int32_t open = -1;
  std::int32_t send = -1;
  std::int32_t close = -1;
  std::int32_t info = -1;
  bool infoUntouched = false;
  Strings platformCalls;  // what reached the platform while the hook ran
};

class ReentryTest : public WorldTest {
 protected:
  // Calls every exported function, as a hook on the debug output would.
  FromTheHook CallEverything() {
    const LoadedLibrary& lib = *library;
    FromTheHook seen;
    const std::size_t traced = sim.trace().size();
    const std::vector<std::uint8_t> frame(64, 0x42);
    const auto length = static_cast<std::int32_t>(frame.size());
    seen.count = lib.CheckNumberOfSupportedDevices();
    TiXmlDocument doc;
    lib.GetLCDCapability(&doc);
    seen.documentEmpty = doc.FirstChild() == nullptr;
    lib.UpdatePanelFromBuffer(0, frame.data(), length);
    seen.open = lib.OpenPanelStream(0);
    seen.send = lib.SendStreamFrame(0, frame.data(), length);
    seen.close = lib.ClosePanelStream(0);
    TevlcdPanelInfo info;
    std::memset(&info, 0xAB, sizeof info);
    info.size = sizeof info;
    TevlcdPanelInfo before = info;
    seen.info = lib.GetPanelInfo(0, &info);
    seen.infoUntouched = std::memcmp(&info, &before, sizeof info) == 0;
    // Every call ended before a platform call of its own; the calls made
    // while the hook ran sit in the trace before the one that called it.
    for (std::size_t i = traced; i < sim.trace().size(); ++i) {
      seen.platformCalls.push_back(sim.trace()[i].operation);
    }
    return seen;
  }

  // Runs `call` on a thread of its own and waits for it, for a bounded time:
  // a call that waited for its own thread's lock would never return.
  template <typename Call>
  auto RunBounded(Call call) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      std::fprintf(stderr, "a call made from the debug output's hook never returned\n");
      std::abort();
    }
    return done.get();
  }
};

TEST_F(ReentryTest, CallsFromTheDebugOutputHookReturnAtOnceAndTouchNothing) {
  const int panel = sim.addPanel();
  std::vector<FromTheHook> seen;
  // Every message reaches the hook, the one a refused update writes too.
  sim.setDebugOutputHook([&](const std::string&) { seen.push_back(CallEverything()); });

  // The count's firmware message calls the hook from inside the count.
  const std::int32_t count = RunBounded([&] { return library->CheckNumberOfSupportedDevices(); });
  sim.setDebugOutputHook(nullptr);

  EXPECT_EQ(count, 1);
  // The refused update says so once; the update that the hook makes from
  // inside that message stays silent, so the hook is not called without end.
  EXPECT_EQ(sim.debugMessages(),
            (Strings{"[DADOZI][dll] FW Verison = 1.02\n", "[DADOZI][dll] Index Failed\n"}));
  ASSERT_EQ(seen.size(), 2u);
  for (const FromTheHook& calls : seen) {
    EXPECT_EQ(calls.count, 0);
    EXPECT_TRUE(calls.documentEmpty);
    EXPECT_EQ(calls.open, TEVLCD_ERROR_REENTERED);
    EXPECT_EQ(calls.send, TEVLCD_ERROR_REENTERED);
    EXPECT_EQ(calls.close, TEVLCD_ERROR_REENTERED);
    EXPECT_EQ(calls.info, TEVLCD_ERROR_REENTERED);
    EXPECT_TRUE(calls.infoUntouched);
  }
  // The hook called from inside the refused update's message (done first)
  // reached nothing at all; the hook called from the count's message wrote
  // that one message.
  EXPECT_EQ(seen[0].platformCalls, Strings{});
  EXPECT_EQ(seen[1].platformCalls, Strings{"OutputDebugStringA"});
  // The panel got the count's version request and nothing from the hook.
  EXPECT_EQ(Arrivals(sim.panel(panel)), Strings{"hid:82"});

  // The lock was let go: the next calls, on this thread, do their work.
  const std::vector<std::uint8_t> frame(64, 0x42);
  library->UpdatePanelFromBuffer(0, frame.data(), static_cast<std::int32_t>(frame.size()));
  EXPECT_EQ(Arrivals(sim.panel(panel), 1),
            (Strings{"hid:D0", "hid:51", "hid:7F", "bulk:01:64", "hid:7F"}));
  EXPECT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  EXPECT_EQ(library->ClosePanelStream(0), TEVLCD_OK);
}

}  // namespace
}  // namespace tevtest
