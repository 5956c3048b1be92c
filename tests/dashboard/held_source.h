// A sensor source that takes as long as the test wants: its read waits
// until the test opens its gate. The gate outlives the source, so that a
// test can still hear from a source a gatherer's thread holds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "sensors/sensor_source.h"

namespace tevdashtest {

class HeldGate {
 public:
  void open() {
    change([this] { open_ = true; });
  }
  // Each true once it holds; false when a minute passed without.
  bool awaitReading() {
    return await([this] { return reading_; });
  }
  bool awaitGone() {
    return await([this] { return gone_; });
  }
  bool reading() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reading_;
  }
  bool gone() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
  }
  // For the source: true when the gate opened, false when a minute passed.
  bool pass() {
    change([this] { reading_ = true; });
    const bool opened = await([this] { return open_; });
    change([this] { reading_ = false; });
    return opened;
  }
  void leave() {
    change([this] { gone_ = true; });
  }

 private:
  template <class Step>
  void change(Step step) {
    const std::lock_guard<std::mutex> lock(mutex_);
    step();
    changed_.notify_all();
  }
  // The minute only keeps a broken test from hanging.
  template <class Done>
  bool await(Done done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), done);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool reading_ = false;
  bool gone_ = false;
};

// Gives `cpu.load` once its gate is open.
class HeldSource : public tevcli::SensorSource {
 public:
  HeldSource(std::shared_ptr<HeldGate> gate, double load) : gate_(std::move(gate)), load_(load) {}
  ~HeldSource() override { gate_->leave(); }
  std::string name() const override { return "held by the test"; }
  std::uint64_t intervalMicros() const override { return 1000000; }
  tevcli::SensorValues read() override {
    tevcli::SensorValues values;
    if (gate_->pass()) values.readings["cpu.load"] = {"CPU load", "%", "test", load_, {}};
    return values;
  }

 private:
  std::shared_ptr<HeldGate> gate_;
  double load_;
};

}  // namespace tevdashtest
