#include "playback/raw_frames.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/tool_error.h"
#include "playback/interrupt.h"

namespace tevcli {
namespace {

// How long a wait for input goes without looking for a signal.
constexpr int kPollMillis = 50;

}  // namespace

RawFrameReader::RawFrameReader(const std::string& source, std::size_t frameBytes)
    : name_(source == "-" ? "standard input" : "'" + source + "'"), frameBytes_(frameBytes) {
  if (source == "-") {
    fd_ = STDIN_FILENO;
    return;
  }
  // Without blocking: a FIFO with no writer yet would hold open() until one
  // comes, where no signal can end play cleanly. Opened so, the FIFO is
  // waited on in next() like any pipe; reads that find nothing yet are
  // retried after the next poll.
  fd_ = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw ToolError("cannot read " + name_ + ": " + std::strerror(errno));
  ownsFd_ = true;
}

RawFrameReader::~RawFrameReader() {
  if (ownsFd_) close(fd_);
}

RawFrameReader::Result RawFrameReader::next(std::vector<std::uint8_t>& frame) {
  frame.resize(frameBytes_);
  filled_ = 0;
  while (filled_ < frameBytes_) {
    if (CatchInterrupt::interrupted()) return Result::Interrupted;
    pollfd ready = {fd_, POLLIN, 0};
    const int polled = poll(&ready, 1, kPollMillis);
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    if (polled < 0) throw ToolError("cannot read " + name_ + ": " + std::strerror(errno));
    // A pipe may give less than was asked for, so each read continues where the last one stopped.
    const ssize_t got = read(fd_, frame.data() + filled_, frameBytes_ - filled_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) throw ToolError("cannot read " + name_ + ": " + std::strerror(errno));
    if (got == 0) return Result::End;
    filled_ += std::size_t(got);
  }
  // Cleared so that leftOver counts nothing once a frame is complete.
  filled_ = 0;
  return Result::Frame;
}

}  // namespace tevcli
