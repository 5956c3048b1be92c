// Frames from a pipe or a file: back-to-back frames of one fixed length,
// each handed on as soon as its last byte has arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tevcli {

class RawFrameReader {
 public:
  // `source`: a file's path, or "-" for standard input. `stopDescriptor`
  // becomes readable when play is to stop (-1: never). Throws ToolError when
  // the file does not open.
  RawFrameReader(const std::string& source, std::size_t frameBytes, int stopDescriptor);
  ~RawFrameReader();
  RawFrameReader(const RawFrameReader&) = delete;
  RawFrameReader& operator=(const RawFrameReader&) = delete;

  enum class Result { Frame, End, Interrupted };
  // Reads the next whole frame into `frame`, waiting for input as long as it
  // takes. End when the input ends (see leftOver for a partial frame before
  // it); Interrupted as soon as the stop descriptor is readable, which is
  // left for the caller to read. Throws ToolError when reading fails.
  Result next(std::vector<std::uint8_t>& frame);
  // The bytes of an incomplete last frame, once next has returned End.
  std::size_t leftOver() const { return filled_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int fd_ = -1;
  bool ownsFd_ = false;
  int stopFd_;
  std::size_t frameBytes_;
  std::size_t filled_ = 0;
};

}  // namespace tevcli
