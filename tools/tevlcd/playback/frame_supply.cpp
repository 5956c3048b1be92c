#include "playback/frame_supply.h"

#include <algorithm>
#include <chrono>

#include "playback/usable_cpus.h"

namespace tevcli {
namespace {

// Play keeps every frame when they fit in this; beyond it, they are made
// again on every loop.
constexpr std::uint64_t kKeptFrameBytes = 96u << 20;
constexpr unsigned kMaxThreads = 8;
// What the frames being made may take at once, beside the frames kept: with
// it, play's memory stays within that of one conversion of the largest
// picture accepted.
constexpr std::uint64_t kWorkingBudget = 128u << 20;

}  // namespace

unsigned FrameSupply::DefaultThreads() { return std::clamp(UsableCpus(), 1u, kMaxThreads); }

FrameSupply::FrameSupply(std::size_t count, std::size_t frameBytes, std::uint64_t loops,
                         unsigned threads, Make make, std::vector<std::uint64_t> workingBytes)
    : FrameSupply(
          count, frameBytes, loops, threads,
          [make = std::move(make)](std::size_t index, Frame& frame) { frame = make(index); },
          std::move(workingBytes)) {}

FrameSupply::FrameSupply(std::size_t count, std::size_t frameBytes, std::uint64_t loops,
                         unsigned threads, MakeInto make, std::vector<std::uint64_t> workingBytes)
    : count_(count),
      total_(loops == 0 ? 0 : loops * count),
      keepAll_(std::uint64_t(count) * frameBytes <= kKeptFrameBytes),
      ahead_(keepAll_ ? count : std::max<std::uint64_t>(2, std::uint64_t(threads) * 2)),
      make_(std::move(make)),
      workingBytes_(std::move(workingBytes)),
      slots_(keepAll_ ? count : std::size_t(ahead_) + 1) {
  // A worker beyond the frames that may be made ahead would only wait.
  const std::uint64_t workers = std::clamp<std::uint64_t>(threads, 1, ahead_);
  for (std::uint64_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

FrameSupply::~FrameSupply() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wanted_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

FrameSupply::Slot& FrameSupply::slotOf(std::uint64_t sequence) {
  return slots_[std::size_t((keepAll_ ? sequence % count_ : sequence) % slots_.size())];
}

bool FrameSupply::isReady(std::uint64_t sequence) {
  const Slot& slot = slotOf(sequence);
  return slot.ready && (keepAll_ || slot.sequence == sequence);
}

void FrameSupply::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Kept frames are made once, in the first loop.
    const std::uint64_t end = keepAll_ ? count_ : (total_ == 0 ? UINT64_MAX : total_);
    wanted_.wait(lock, [&] {
      return stopping_ ||
             (nextToMake_ < end && nextToMake_ < played_ + ahead_ && failures_.empty());
    });
    if (stopping_) return;
    const std::uint64_t sequence = nextToMake_++;
    const std::size_t index = std::size_t(sequence % count_);
    const std::uint64_t cost = index < workingBytes_.size() ? workingBytes_[index] : 0;
    wanted_.wait(lock,
                 [&] { return stopping_ || working_ == 0 || working_ + cost <= kWorkingBudget; });
    if (stopping_) return;
    working_ += cost;
    // The slot's last frame has been played: ahead_ frames at most are made
    // ahead of the one being played, and the ring has room for one more.
    Slot& slot = slotOf(sequence);
    slot.ready = false;
    lock.unlock();
    std::exception_ptr failure;
    try {
      make_(index, slot.frame);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    working_ -= cost;
    wanted_.notify_all();
    if (failure) {
      failures_.emplace(sequence, failure);
    } else {
      slot.sequence = sequence;
      slot.ready = true;
      if (sequence < count_) ++madeOnce_;
    }
    made_.notify_all();
  }
}

const FrameSupply::Frame& FrameSupply::next(const Waiting& waiting) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t sequence = played_;
  for (;;) {
    const auto failure = failures_.find(sequence);
    if (failure != failures_.end()) std::rethrow_exception(failure->second);
    if (isReady(sequence)) {
      // From here the frame played before may be made over.
      ++played_;
      lock.unlock();
      wanted_.notify_all();
      return slotOf(sequence).frame;
    }
    if (!failures_.empty() && failures_.begin()->first < sequence) {
      std::rethrow_exception(failures_.begin()->second);
    }
    if (!made_.wait_for(lock, std::chrono::milliseconds(100),
                        [&] { return isReady(sequence) || failures_.count(sequence) != 0; })) {
      const std::size_t made = madeOnce_;
      lock.unlock();
      if (waiting) waiting(made, count_);
      lock.lock();
    }
  }
}

}  // namespace tevcli
