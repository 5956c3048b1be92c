// A video file's frames through FFmpeg's libraries, one at a time, each
// scaled straight to the part of the panel it fills (libswscale's Lanczos,
// from the decoder's own pixel format), turned as the file's display matrix
// and the caller say, and centred on the background. Audio and every other
// stream are skipped. Only the file itself is read: a container that points
// at other files or addresses is refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "pictures/image_fit.h"
#include "pictures/rgb_image.h"

namespace tevcli {

// Frames larger than this are refused: with them one frame in the decoder's
// own format is at most 24 MB, and decoding a clip stays within the budget
// in docs/benchmarks.md.
constexpr std::uint64_t kMaxVideoPixels = 16'000'000;

struct VideoFrame {
  RgbImage image;           // the panel's picture
  std::int64_t micros = 0;  // presentation time, from the first frame played
  std::int64_t length = 0;  // how long it stays, in microseconds
};

class VideoDecoder {
 public:
  // The file at `path`, or `size` bytes at `data` (the fuzzer's), kept by the
  // caller while the decoder lives; `name` is what messages call it. Frames
  // before `startMicros` are decoded and skipped. Throws ToolError naming the
  // file when it is no video FFmpeg reads, has no video stream, or its frames
  // are larger than kMaxVideoPixels.
  static std::unique_ptr<VideoDecoder> OpenFile(const std::string& path,
                                                std::int64_t startMicros = 0);
  static std::unique_ptr<VideoDecoder> OpenMemory(const std::uint8_t* data, std::size_t size,
                                                  const std::string& name);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // The next frame made into the panel's `width` x `height` picture; false at
  // the end of the stream, or when stopped. Throws ToolError naming the file
  // when reading fails or a time limit runs out.
  bool next(int width, int height, const Framing& framing, VideoFrame& frame);
  // Back to the first frame played, for another loop. Throws ToolError when
  // the file cannot be read from there again.
  void rewind();
  // Makes a read in progress, and every later one, give up: next returns false.
  void stop() { stopped_ = true; }

  // The stream as the file describes it.
  int width() const { return width_; }  // as stored, before the display matrix
  int height() const { return height_; }
  int rotation() const { return rotation_; }  // clockwise degrees: 0, 90, 180 or 270
  double framesPerSecond() const { return framesPerSecond_; }  // 0: not given
  const std::string& codec() const { return codec_; }
  // FFmpeg's name for the container ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "image2" ...).
  const std::string& container() const { return container_; }
  const std::string& name() const { return name_; }
  std::int64_t startMicros() const { return startMicros_; }
  // A damaged part that the decoder stepped over, once: what to tell the user.
  std::string warning() const;

  struct Parts;  // FFmpeg's contexts

 private:
  VideoDecoder(std::string name, std::int64_t startMicros);
  void open();
  bool decoded();
  bool fitted(int width, int height, const Framing& framing, VideoFrame& frame);
  [[noreturn]] void openFailed(int error) const;
  [[noreturn]] void fail(const std::string& what, int error) const;

  std::string name_;
  std::int64_t startMicros_;
  std::unique_ptr<Parts> parts_;
  int width_ = 0;
  int height_ = 0;
  int rotation_ = 0;
  double framesPerSecond_ = 0;
  std::string codec_;
  std::string container_;
  bool ended_ = false;
  std::int64_t firstMicros_ = -1;  // the first played frame's presentation time
  std::int64_t lastMicros_ = -1;
  int damaged_ = 0;
  std::atomic<bool> stopped_{false};

 public:
  // For the I/O callbacks.
  std::int64_t deadlineMicros_ = 0;
  bool referred_ = false;  // the file asked for another one
  bool interrupted() const;
};

}  // namespace tevcli
