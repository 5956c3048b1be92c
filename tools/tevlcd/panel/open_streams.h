// The streams that play holds open, one a panel, each closed on every way out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/panel_library.h"

namespace tevcli {

// What a stream function's result means, for messages: "device gone (the
// panel was unplugged)", ...
std::string StreamResultText(std::int32_t result);

// Sends one frame to several open streams: in one SendStreamFrames call,
// which starts every panel's transfer before it waits for any, or with a
// library from before it, one stream after another. Its arrays are kept, so
// that a frame allocates nothing.
class StreamBatch {
 public:
  explicit StreamBatch(const PanelLibrary& library) : library_(library) {}

  // results()[i] is then the result of indexes[i].
  void send(const std::vector<int>& indexes, const std::uint8_t* frame, std::size_t length);
  const std::vector<std::int32_t>& results() const { return results_; }

 private:
  const PanelLibrary& library_;
  std::vector<TevlcdStreamFrame> frames_;
  std::vector<std::int32_t> results_;
};

class OpenStreams {
 public:
  // Opens a stream to each panel index in turn. Throws ToolError naming the
  // panel and the result when one does not open; those opened before are
  // closed again.
  OpenStreams(const PanelLibrary& library, const std::vector<int>& indexes);
  ~OpenStreams();
  OpenStreams(const OpenStreams&) = delete;
  OpenStreams& operator=(const OpenStreams&) = delete;

  // Sends the frame on every stream at once. Throws ToolError naming the
  // first panel that did not take it, the frame (counted from 1) and the
  // result.
  void send(const std::vector<std::uint8_t>& frame, std::uint64_t frameNumber);
  // Closes every stream still open.
  void close();

 private:
  const PanelLibrary& library_;
  std::vector<int> open_;
  StreamBatch batch_;
};

}  // namespace tevcli
