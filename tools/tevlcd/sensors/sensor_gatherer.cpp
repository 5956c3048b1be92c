#include "sensors/sensor_gatherer.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tevcli {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// What a source's thread and the gatherer share. The thread holds it, and
// its source, for as long as it runs: one left inside a read by stop()
// still has both when the read returns.
struct GatherSlot {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<SensorValues> last;
  bool stopping = false;
  bool ended = false;  // the thread has let its source go
  // The thread's source until it lets it go, for stop() to cancel a read.
  SensorSource* reading = nullptr;
};

namespace {

void Gather(const std::shared_ptr<GatherSlot>& slot, std::shared_ptr<SensorSource> source) {
  // Named after its source where threads are listed (ps -L, top -H), in
  // the fifteen bytes a name may have.
  pthread_setname_np(pthread_self(), source->name().substr(0, 15).c_str());
  const auto interval = std::chrono::microseconds(source->intervalMicros());
  auto due = Clock::now();
  for (;;) {
    std::optional<SensorValues> values;
    try {
      values = source->read();
    } catch (...) {
      // A source that failed this time keeps the values it gave before.
    }
    // A read that took long does not make the next ones hurry.
    due = std::max(due + interval, Clock::now());
    std::unique_lock<std::mutex> lock(slot->mutex);
    if (values) slot->last = std::move(values);
    slot->changed.notify_all();
    if (slot->changed.wait_until(lock, due, [&slot] { return slot->stopping; })) break;
  }
  // Let go of the source (libsensors' state, say) before stop() hears the
  // thread has ended, so that nothing of it outlives the gatherer.
  {
    const std::lock_guard<std::mutex> lock(slot->mutex);
    slot->reading = nullptr;
  }
  source.reset();
  const std::lock_guard<std::mutex> lock(slot->mutex);
  slot->ended = true;
  slot->changed.notify_all();
}

}  // namespace

SensorGatherer::SensorGatherer(SensorSources sources, Gathering how) : how_(how) {
  start(std::move(sources));
}

void SensorGatherer::restart(SensorSources sources) {
  stop();
  past_.clear();
  start(std::move(sources));
}

void SensorGatherer::start(SensorSources sources) {
  for (std::shared_ptr<SensorSource>& source : sources) {
    for (const auto& [name, series] : source->past()) past_[name] = series;
    Gathered gathered;
    gathered.tellsTime = source->tellsTime();
    if (how_ == Gathering::EachFrame || source->intervalMicros() == 0) {
      gathered.source = std::move(source);
    } else {
      gathered.slot = std::make_shared<GatherSlot>();
      gathered.slot->reading = source.get();
      try {
        std::thread(Gather, gathered.slot, source).detach();
      } catch (...) {
        stop();  // the threads already started
        throw;
      }
    }
    sources_.push_back(std::move(gathered));
  }
}

SensorGatherer::~SensorGatherer() { stop(); }

SensorValues SensorGatherer::take() {
  SensorValues values;
  for (const Gathered& gathered : sources_) {
    std::optional<SensorValues> got;
    if (gathered.source) {
      got = gathered.source->read();
    } else {
      const std::lock_guard<std::mutex> lock(gathered.slot->mutex);
      got = gathered.slot->last;
    }
    if (!got) {
      values.complete = false;
      continue;
    }
    for (auto& [name, reading] : got->readings) values.readings.insert_or_assign(name, reading);
    if (gathered.tellsTime) values.localTime = got->localTime;
  }
  return values;
}

void SensorGatherer::awaitFirstValues(std::uint64_t micros) {
  const auto deadline = Clock::now() + std::chrono::microseconds(micros);
  for (const Gathered& gathered : sources_) {
    if (!gathered.slot) continue;
    GatherSlot& slot = *gathered.slot;
    std::unique_lock<std::mutex> lock(slot.mutex);
    slot.changed.wait_until(lock, deadline, [&slot] { return slot.last || slot.ended; });
  }
}

void SensorGatherer::stop() {
  for (const Gathered& gathered : sources_) {
    if (!gathered.slot) continue;
    const std::lock_guard<std::mutex> lock(gathered.slot->mutex);
    gathered.slot->stopping = true;
    if (gathered.slot->reading != nullptr) gathered.slot->reading->cancel();
    gathered.slot->changed.notify_all();
  }
  const auto deadline = Clock::now() + std::chrono::microseconds(kGathererStopMicros);
  for (Gathered& gathered : sources_) {
    if (!gathered.slot) continue;
    GatherSlot& slot = *gathered.slot;
    {
      std::unique_lock<std::mutex> lock(slot.mutex);
      slot.changed.wait_until(lock, deadline, [&slot] { return slot.ended; });
    }
    // A thread still in a read ends on its own when it returns.
    gathered.slot.reset();
  }
  sources_.clear();
}

}  // namespace tevcli
