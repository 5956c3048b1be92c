/*
 * Reports on a stream how many frames are made, rewriting one line on a terminal and adding
 * separate lines elsewhere.
 */
#include "playback/preparing_line.h"

#include <string>

namespace tevcli {

FrameSupply::Waiting PreparingLine::callback() {
  return [this](std::size_t made, std::size_t count) { show(made, count); };
}

void PreparingLine::show(std::size_t made, std::size_t count) {
  const auto now = std::chrono::steady_clock::now();
  // Away from a terminal, calls within a second of the last line shown print nothing.
  if (!onTerminal_ && now - shownAt_ < std::chrono::seconds(1)) return;
  shownAt_ = now;
  const std::string text =
      "preparing frames: " + std::to_string(made) + " of " + std::to_string(count) + " made";
  if (onTerminal_) {
    out_ << "\r" << text;
    open_ = true;
  } else {
    out_ << text << "\n";
  }
  out_.flush();
}

void PreparingLine::end() {
  // The flag keeps a second call, such as the destructor's, from printing another newline.
  if (open_) out_ << "\n";
  open_ = false;
}

}  // namespace tevcli
