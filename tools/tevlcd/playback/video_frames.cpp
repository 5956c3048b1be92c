/*
 * Decodes, dims and encodes a clip on a worker thread, and hands its frames through a short queue
 * to the thread that calls next. The worker holds each frame back until the following one gives
 * its end time, then queues it, waiting while the queue is full. One mutex guards the queue and
 * the done, stopping and failure state, and one condition variable wakes both sides. An exception
 * in the worker is kept and thrown again from next.
 */
#include "playback/video_frames.h"

#include <chrono>

#include "floor/tool_error.h"
#include "pictures/brightness.h"

namespace tevcli {

// worker_ is the last member declared, so all that work uses is built before the thread starts. A
// member added after it would not be.
VideoFrames::VideoFrames(std::unique_ptr<VideoDecoder> decoder, int width, int height,
                         Framing framing, PixelFormat format, std::uint64_t loops,
                         std::int64_t durationMicros, std::optional<double> brightness)
    : decoder_(std::move(decoder)),
      width_(width),
      height_(height),
      framing_(framing),
      format_(format),
      loops_(loops),
      durationMicros_(durationMicros),
      brightness_(brightness),
      worker_([this] { work(); }) {}

VideoFrames::~VideoFrames() {
  {
    // Under the lock, so that push cannot find stopping_ false and then fall asleep after the
    // notification has gone out.
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  decoder_->stop();
  changed_.notify_all();
  worker_.join();
}

// Waits for room in the queue; false when play is ending.
bool VideoFrames::push(Timed frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || queue_.size() < kAhead; });
  if (stopping_) return false;
  queue_.push_back(std::move(frame));
  changed_.notify_all();
  return true;
}

void VideoFrames::work() {
  try {
    // Each frame waits until the next is decoded, which says when it ends.
    bool pending = false;
    Timed held;
    std::int64_t loopStart = 0;  // when the present loop's first frame is due
    VideoFrame decoded;
    for (std::uint64_t loop = 0; loops_ == 0 || loop < loops_; ++loop) {
      if (loop > 0) decoder_->rewind();
      std::int64_t loopEnd = loopStart;
      bool any = false;
      while (decoder_->next(width_, height_, framing_, decoded)) {
        if (durationMicros_ > 0 && decoded.micros >= durationMicros_) break;
        const std::int64_t due = loopStart + decoded.micros;
        if (pending) {
          held.endMicros = due;
          if (!push(std::move(held))) return;
        }
        if (brightness_) ScaleBrightness(decoded.image, *brightness_);
        held.bytes = EncodeFrame(decoded.image, format_);
        held.micros = due;
        pending = true;
        any = true;
        loopEnd = due + decoded.length;
        if (durationMicros_ > 0) loopEnd = std::min(loopEnd, loopStart + durationMicros_);
      }
      {
        // Stopping may also be what ended the decoding, and a first loop cut short must not be
        // reported as a clip without frames.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
      }
      // A loop without a frame (the start past the end) would loop for ever.
      if (!any && loop == 0) {
        throw ToolError("'" + decoder_->name() + "' has no frame to play" +
                        (decoder_->startMicros() > 0 ? " from --start on" : ""));
      }
      if (!any) break;
      // With frames at 0, 40000 and 80000, each 40000 long, and a limit of 100000, loopEnd is cut
      // from 120000 to 100000, where the next loop starts. The + 1 keeps due times rising when the
      // last frame has no length.
      loopStart = std::max(loopEnd, held.micros + 1);
    }
    if (pending) {
      held.endMicros = loopStart;
      if (!push(std::move(held))) return;
    }
  } catch (...) {
    const std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  done_ = true;
  changed_.notify_all();
}

VideoFrames::Result VideoFrames::next(Timed& frame, int waitMillis) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::milliseconds(waitMillis),
                         [this] { return !queue_.empty() || done_; })) {
    return Result::NotYet;
  }
  // Queued frames go out before a failure is thrown or the end is told, so what was made ahead
  // still plays.
  if (!queue_.empty()) {
    frame = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return Result::Frame;
  }
  if (failure_) std::rethrow_exception(failure_);
  return Result::End;
}

}  // namespace tevcli
