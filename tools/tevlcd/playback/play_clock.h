// The time by which play paces its frames: real time on real panels, the
// simulated world's virtual time on simulated ones (where nothing sleeps, so
// that a run of minutes of frames takes a moment and gives the same figures
// on any machine).
#pragma once

#include <cstdint>

namespace tevcli {

class PlayClock {
 public:
  virtual ~PlayClock() = default;
  virtual std::uint64_t nowMicros() const = 0;
  // Returns at `dueMicros` at the earliest, or sooner after Ctrl-C.
  virtual void waitUntil(std::uint64_t dueMicros) = 0;
  virtual bool isVirtual() const = 0;
};

class RealClock : public PlayClock {
 public:
  RealClock();
  std::uint64_t nowMicros() const override;
  void waitUntil(std::uint64_t dueMicros) override;
  bool isVirtual() const override { return false; }

 private:
  std::uint64_t startNanos_;
};

// Waits by letting the simulated world's clock run on, through the same
// pause the library makes.
class VirtualClock : public PlayClock {
 public:
  std::uint64_t nowMicros() const override;
  void waitUntil(std::uint64_t dueMicros) override;
  bool isVirtual() const override { return true; }
};

}  // namespace tevcli
