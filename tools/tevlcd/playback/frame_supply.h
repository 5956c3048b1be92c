// The frames play sends, made ahead of time on several threads while the
// earlier ones go out, so that decoding holds up neither the first frame nor
// the pace.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tevcli {

class FrameSupply {
 public:
  using Frame = std::vector<std::uint8_t>;
  // Makes frame `index`; called from the worker threads, several at once.
  using Make = std::function<Frame(std::size_t index)>;
  // Makes frame `index` into `frame`, which holds an earlier frame's bytes
  // (or none): a maker that overwrites them in place allocates nothing.
  using MakeInto = std::function<void(std::size_t index, Frame& frame)>;
  // Told, while the player waits, how many of the frames are made.
  using Waiting = std::function<void(std::size_t made, std::size_t count)>;

  // `count` frames of `frameBytes` each, played in order `loops` times (0:
  // for ever). When they all fit in the memory play keeps for frames, each is
  // made once and kept; otherwise a few frames ahead are made, again on every
  // loop. `workingBytes`, when given, says what making each frame takes at
  // its peak: frames are made at once only as far as that stays within a
  // budget (one frame alone always may be).
  FrameSupply(std::size_t count, std::size_t frameBytes, std::uint64_t loops, unsigned threads,
              MakeInto make, std::vector<std::uint64_t> workingBytes = {});
  FrameSupply(std::size_t count, std::size_t frameBytes, std::uint64_t loops, unsigned threads,
              Make make, std::vector<std::uint64_t> workingBytes = {});
  ~FrameSupply();
  FrameSupply(const FrameSupply&) = delete;
  FrameSupply& operator=(const FrameSupply&) = delete;

  // The next frame in play order, once it is made; valid until the next call.
  // Rethrows what making it threw.
  const Frame& next(const Waiting& waiting);

  // Worker threads for the CPUs this process may use.
  static unsigned DefaultThreads();
  std::size_t workers() const { return workers_.size(); }

 private:
  // Where a frame is kept: kept frames by index, the others in a ring of
  // buffers that the frames made again on every loop reuse.
  struct Slot {
    Frame frame;
    std::uint64_t sequence = 0;  // the frame it holds, in play order
    bool ready = false;
  };

  void work();
  Slot& slotOf(std::uint64_t sequence);
  bool isReady(std::uint64_t sequence);

  const std::size_t count_;
  const std::uint64_t total_;  // frames in play order; 0: for ever
  const bool keepAll_;
  const std::uint64_t ahead_;  // frames made ahead of the one played
  const MakeInto make_;
  const std::vector<std::uint64_t> workingBytes_;

  std::mutex mutex_;
  std::condition_variable made_;
  std::condition_variable wanted_;
  std::uint64_t nextToMake_ = 0;  // in play order
  std::uint64_t played_ = 0;      // frames handed to the player
  std::size_t madeOnce_ = 0;      // distinct frames made, for the waiting message
  std::uint64_t working_ = 0;     // the working bytes of the frames being made
  bool stopping_ = false;
  // `count` slots when all are kept; else ahead_ + 1, for the frames made
  // ahead and the one being played.
  std::vector<Slot> slots_;
  std::map<std::uint64_t, std::exception_ptr> failures_;
  std::vector<std::thread> workers_;
};

}  // namespace tevcli
