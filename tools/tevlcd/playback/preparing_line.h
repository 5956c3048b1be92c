// The line on standard error while play waits for frames still being made:
// a folder of large pictures shows its progress before the first frame.
#pragma once

#include <chrono>
#include <ostream>

#include "playback/frame_supply.h"

namespace tevcli {

class PreparingLine {
 public:
  PreparingLine(std::ostream& out, bool onTerminal) : out_(out), onTerminal_(onTerminal) {}
  ~PreparingLine() { end(); }
  PreparingLine(const PreparingLine&) = delete;
  PreparingLine& operator=(const PreparingLine&) = delete;

  // What the frame supply calls while play waits.
  FrameSupply::Waiting callback();
  // Ends the line on a terminal, so that the next one starts afresh.
  void end();

 private:
  void show(std::size_t made, std::size_t count);

  std::ostream& out_;
  bool onTerminal_;
  bool open_ = false;
  std::chrono::steady_clock::time_point shownAt_;
};

}  // namespace tevcli
