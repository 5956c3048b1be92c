// Checks of what the panels received during one step: the reports are the
// ones the library builds, the frames arrive whole on the panel they were
// meant for, and the start-up sequence comes in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzzed_world.h"

namespace tevfuzz {

// What a step asked the library to send.
struct StepIntent {
  enum class Kind { Nothing, Count, Update, OpenStream, StreamFrame };
  Kind kind = Kind::Nothing;
  std::int32_t index = 0;
  // Update: the arguments let the frame go out (a length of 0 or more, and
  // the bytes there). StreamFrame: always.
  bool sends = false;
  std::vector<std::uint8_t> frame;  // the bytes passed
  int streamPanel = -1;             // StreamFrame: the panel the stream went to, -1 unknown
};

// How many records each panel held before the step.
using Marks = std::vector<std::size_t>;
Marks MarkReceived(const tevsim::World& world);

// Holds whatever the platform did: every HID report is one the library
// builds, with the reply it was given; every frame is the step's own, whole
// and unchanged; nothing arrives that the step does not send. Empty when that
// holds, else what is wrong.
std::string CheckWhatArrived(const tevsim::World& world, const Marks& before,
                             const StepIntent& step);

// Holds when no platform call could fail during the step: only the panel at
// the step's index received anything (the device indices are `expected`),
// each panel at most one frame, and every panel that takes frames and was
// addressed got its frame.
std::string CheckRouting(const tevsim::World& world, const FuzzedWorld& built, const Marks& before,
                         const StepIntent& step, const std::vector<int>& expected);

// Follows each panel's HID reports and frames through a run in which no
// platform call failed: a panel plugged in gets 0xD0, 0x51 and 0x7F, in
// this order, before any frame, and a 0x7F after each frame.
class StartUpOrder {
 public:
  void reset(std::size_t panels);
  void newLife(int panelId);
  // Empty when the step's records follow the order, else what is wrong.
  std::string follow(const tevsim::World& world, const Marks& before);

 private:
  enum class State { Fresh, SentD0, Sent51, Ready, SentFrame };
  std::vector<State> states_;
};

}  // namespace tevfuzz
