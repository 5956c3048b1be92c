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

class OpenStreams {
 public:
  // Opens a stream to each panel index in turn. Throws ToolError naming the
  // panel and the result when one does not open; those opened before are
  // closed again.
  OpenStreams(const PanelLibrary& library, const std::vector<int>& indexes);
  ~OpenStreams();
  OpenStreams(const OpenStreams&) = delete;
  OpenStreams& operator=(const OpenStreams&) = delete;

  // Sends the frame on every stream, in index order. Throws ToolError naming
  // the panel, the frame (counted from 1) and the result when one fails.
  void send(const std::vector<std::uint8_t>& frame, std::uint64_t frameNumber);
  // Closes every stream still open.
  void close();

 private:
  const PanelLibrary& library_;
  std::vector<int> open_;
};

}  // namespace tevcli
