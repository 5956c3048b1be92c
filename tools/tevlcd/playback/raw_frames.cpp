#include "playback/raw_frames.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "floor/tool_error.h"

namespace tevcli {

RawFrameReader::RawFrameReader(const std::string& source, std::size_t frameBytes,
                               int stopDescriptor)
    : name_(source == "-" ? "standard input" : "'" + source + "'"),
      stopFd_(stopDescriptor),
      frameBytes_(frameBytes) {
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
    // The input and the stop together, so that play stops even while it
    // waits for frames; the stop first, as input may never pause.
    pollfd ready[2] = {{stopFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
    const int polled = poll(ready, 2, -1);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) throw ToolError("cannot read " + name_ + ": " + std::strerror(errno));
    if (ready[0].revents != 0) return Result::Interrupted;
    const ssize_t got = read(fd_, frame.data() + filled_, frameBytes_ - filled_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) throw ToolError("cannot read " + name_ + ": " + std::strerror(errno));
    if (got == 0) return Result::End;
    filled_ += std::size_t(got);
  }
  filled_ = 0;
  return Result::Frame;
}

}  // namespace tevcli
