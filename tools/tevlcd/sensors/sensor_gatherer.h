// Gathers the sources' values for the frames. Off the draw loop, each
// source is read by a thread of its own at its own pace and the frame takes
// the last values each gave, so that a slow source (a command, a file on a
// network mount) never delays a frame; where frames must come out the same
// for the same world (tests, fixed values, a single frame), every source is
// read for each frame, where it is drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sensors/sensor_source.h"
#include "sensors/sensor_sources.h"

namespace tevcli {

struct GatherSlot;

enum class Gathering {
  EachFrame,   // every source read in take(), in the caller's thread
  Background,  // each source read by a thread of its own; take() waits for none
};

// How long stop() waits for a source's thread to end: one still inside a
// read after that is left to end on its own, holding what it uses.
constexpr std::uint64_t kGathererStopMicros = 1000000;

class SensorGatherer {
 public:
  SensorGatherer(SensorSources sources, Gathering how);
  ~SensorGatherer();
  SensorGatherer(const SensorGatherer&) = delete;
  SensorGatherer& operator=(const SensorGatherer&) = delete;

  // The values to draw a frame with, in the order of the sources. Off the
  // draw loop, a source that has given nothing yet has no values in it,
  // and `complete` says so.
  SensorValues take();
  // What the sources read before the first read, for graphs to start from.
  const SensorPast& past() const { return past_; }
  // Returns when every source read off the draw loop has given values, or
  // after `micros`, whichever comes first.
  void awaitFirstValues(std::uint64_t micros);
  // Ends the threads, waiting for each at most kGathererStopMicros in all.
  void stop();
  // Ends the threads and gathers from these sources instead (a theme
  // reloaded with other sources of its own).
  void restart(SensorSources sources);

 private:
  struct Gathered {
    std::shared_ptr<SensorSource> source;  // read in take(); null when a thread reads it
    std::shared_ptr<GatherSlot> slot;      // what the thread gives; null when read in take()
    bool tellsTime = false;
  };

  void start(SensorSources sources);

  Gathering how_;
  std::vector<Gathered> sources_;
  SensorPast past_;
};

}  // namespace tevcli
