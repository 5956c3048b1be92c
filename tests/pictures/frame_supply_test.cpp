// play's frames made ahead on worker threads: handed over in play order on
// every loop, each made once when they all fit in memory, a failure reported
// at its own frame, and the player told while it waits.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "playback/frame_supply.h"
#include "playback/usable_cpus.h"

namespace {

using tevcli::FrameSupply;

struct SupplyCase {
  const char* name;
  std::size_t frameBytes;  // what the supply is told a frame takes
  std::uint64_t loops;
  std::size_t taken;  // frames the player takes
  int madeEach;       // how often each frame must be made
};

void PrintTo(const SupplyCase& c, std::ostream* os) { *os << c.name; }

class FrameSupplyTest : public ::testing::TestWithParam<SupplyCase> {};

TEST_P(FrameSupplyTest, FramesComeInPlayOrder) {
  const SupplyCase& c = GetParam();
  constexpr std::size_t kCount = 5;
  std::atomic<int> made[kCount] = {};
  {
    FrameSupply supply(kCount, c.frameBytes, c.loops, 4, [&](std::size_t i) {
      ++made[i];
      return FrameSupply::Frame{std::uint8_t(i), std::uint8_t(i * 3)};
    });
    for (std::size_t n = 0; n < c.taken; ++n) {
      const FrameSupply::Frame& frame = supply.next(nullptr);
      ASSERT_EQ(frame, (FrameSupply::Frame{std::uint8_t(n % kCount), std::uint8_t(n % kCount * 3)}))
          << "frame " << n;
    }
  }
  for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(made[i], c.madeEach) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Loops, FrameSupplyTest,
    ::testing::Values(SupplyCase{"kept_once", 1000, 1, 5, 1},
                      SupplyCase{"kept_three_loops_made_once", 1000, 3, 15, 1},
                      // 5 x 64 MB do not fit: each loop makes its frames again.
                      SupplyCase{"too_large_to_keep", 64u << 20, 3, 15, 3},
                      SupplyCase{"endless_kept", 1000, 0, 23, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameSupply, TheWaitingPlayerIsToldHowManyAreMade) {
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  FrameSupply supply(3, 1000, 1, 2, [&](std::size_t i) {
    std::unique_lock<std::mutex> lock(mutex);
    released.wait(lock, [&] { return go; });
    return FrameSupply::Frame{std::uint8_t(i)};
  });
  std::vector<std::pair<std::size_t, std::size_t>> told;
  const FrameSupply::Frame& first = supply.next([&](std::size_t made, std::size_t count) {
    told.emplace_back(made, count);
    const std::lock_guard<std::mutex> lock(mutex);
    go = true;
    released.notify_all();
  });
  EXPECT_EQ(first, FrameSupply::Frame{0});
  ASSERT_FALSE(told.empty()) << "the player waited without being told";
  EXPECT_EQ(told.front(), (std::pair<std::size_t, std::size_t>{0, 3}));
}

TEST(FrameSupply, AFailureComesOutAtItsOwnFrame) {
  FrameSupply supply(4, 1000, 1, 3, [](std::size_t i) {
    if (i == 2) throw std::runtime_error("frame 2 does not decode");
    return FrameSupply::Frame{std::uint8_t(i)};
  });
  EXPECT_EQ(supply.next(nullptr), FrameSupply::Frame{0});
  EXPECT_EQ(supply.next(nullptr), FrameSupply::Frame{1});
  try {
    supply.next(nullptr);
    ADD_FAILURE() << "frame 2 came out";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "frame 2 does not decode");
  }
}

}  // namespace

namespace {

TEST(FrameSupply, FramesTooLargeToMakeTogetherAreMadeOneAtATime) {
  std::atomic<int> inFlight{0};
  std::atomic<int> most{0};
  auto make = [&](std::size_t i) {
    const int now = ++inFlight;
    int seen = most;
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    --inFlight;
    return FrameSupply::Frame{std::uint8_t(i)};
  };
  {
    // Each frame's making takes 100 MB: two at once would pass the budget.
    FrameSupply supply(6, 1000, 1, 4, make, std::vector<std::uint64_t>(6, 100u << 20));
    for (int n = 0; n < 6; ++n) supply.next(nullptr);
  }
  EXPECT_EQ(most, 1);
  // Small ones are made side by side.
  most = 0;
  {
    FrameSupply supply(6, 1000, 1, 4, make, std::vector<std::uint64_t>(6, 1u << 20));
    for (int n = 0; n < 6; ++n) supply.next(nullptr);
  }
  EXPECT_GT(most, 1);
}

}  // namespace

// No more workers than frames there are to make ahead: a single picture is
// made by one thread, however many CPUs there are.
TEST(FrameSupply, StartsNoMoreWorkersThanFramesAhead) {
  const auto make = [](std::size_t i) { return FrameSupply::Frame{std::uint8_t(i)}; };
  EXPECT_EQ(FrameSupply(1, 1000, 1, 8, make).workers(), 1u);
  EXPECT_EQ(FrameSupply(3, 1000, 0, 8, make).workers(), 3u);
  EXPECT_EQ(FrameSupply(40, 1000, 1, 8, make).workers(), 8u);
  EXPECT_EQ(FrameSupply(3, 64u << 20, 1, 2, make).workers(), 2u);
}

TEST(UsableCpus, AreThoseOfTheAffinityMask) {
  unsigned cpus = 0;
  std::thread pinned([&cpus] {
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    int first = 0;
    while (!CPU_ISSET(first, &own)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    cpus = tevcli::UsableCpus();
  });
  pinned.join();
  EXPECT_EQ(cpus, 1u);
  EXPECT_GE(tevcli::UsableCpus(), 1u);
}

TEST(UsableCpus, AQuotaIsRoundedUpToWholeCpus) {
  const struct {
    const char* cpuMax;
    std::optional<unsigned> cpus;
  } cases[] = {
      {"max 100000", std::nullopt}, {"100000 100000", 1u},         {"150000 100000", 2u},
      {"50000 100000", 1u},         {"400000 100000", 4u},         {"0 100000", std::nullopt},
      {"150000 0", std::nullopt},   {"lots 100000", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tevcli::CpusOfQuota(c.cpuMax), c.cpus) << c.cpuMax;
}
