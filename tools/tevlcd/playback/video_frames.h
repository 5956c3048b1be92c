// A video's panel frames, decoded, fitted and encoded on a thread of their
// own a few frames ahead of the one that goes out: the queue is bounded, so
// a video of any length or size holds a few panel frames beside what the
// decoder itself keeps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "panel/pixel_format.h"
#include "pictures/image_fit.h"
#include "pictures/video_decoder.h"

namespace tevcli {

class VideoFrames {
 public:
  struct Timed {
    std::vector<std::uint8_t> bytes;  // in the panel's pixel format
    std::int64_t micros = 0;          // when it is due, from the first frame of the first loop
    std::int64_t endMicros = 0;       // when the next one is due
  };
  enum class Result { Frame, End, NotYet };

  // Plays `decoder`'s frames `loops` times (0: for ever), each loop at most
  // `durationMicros` long (0: to the end), dimmed to `brightness` percent
  // when it is given.
  VideoFrames(std::unique_ptr<VideoDecoder> decoder, int width, int height, Framing framing,
              PixelFormat format, std::uint64_t loops, std::int64_t durationMicros,
              std::optional<double> brightness);
  ~VideoFrames();
  VideoFrames(const VideoFrames&) = delete;
  VideoFrames& operator=(const VideoFrames&) = delete;

  // The next frame into `frame`, waiting at most `waitMillis` for it
  // (NotYet when it is not made by then). Rethrows what decoding threw.
  Result next(Timed& frame, int waitMillis);
  // What the decoder stepped over, once play has ended; empty for nothing.
  std::string warning() const { return decoder_->warning(); }

 private:
  void work();
  bool push(Timed frame);

  // The frames made ahead: a fraction of a second of a clip, and a few
  // hundred kilobytes of a panel's frames.
  static constexpr std::size_t kAhead = 4;

  std::unique_ptr<VideoDecoder> decoder_;
  const int width_;
  const int height_;
  const Framing framing_;
  const PixelFormat format_;
  const std::uint64_t loops_;
  const std::int64_t durationMicros_;
  const std::optional<double> brightness_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Timed> queue_;
  bool done_ = false;  // no frame comes after those queued
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace tevcli
