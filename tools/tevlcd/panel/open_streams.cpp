#include "panel/open_streams.h"

#include <algorithm>

#include "floor/panel_name.h"
#include "floor/tool_error.h"
#include "tevlcd.h"

namespace tevcli {

std::string StreamResultText(std::int32_t result) {
  switch (result) {
    case TEVLCD_OK:
      return "ok";
    case TEVLCD_ERROR_NO_SUCH_PANEL:
      return "no such panel (none at the index, or it has no frame pipe)";
    case TEVLCD_ERROR_NOT_OPEN:
      return "the stream is not open";
    case TEVLCD_ERROR_DEVICE_GONE:
      return "device gone (the panel was unplugged)";
    case TEVLCD_ERROR_TIMEOUT:
      return "timeout (the frame did not go out in time)";
    case TEVLCD_ERROR_BAD_ARGUMENT:
      return "bad argument";
    case TEVLCD_ERROR_TRANSFER_FAILED:
      return "transfer failed (the system refused the frame)";
    case TEVLCD_ERROR_REENTERED:
      return "called from inside another call of the library";
    default:
      return "unknown result " + std::to_string(result);
  }
}

OpenStreams::OpenStreams(const PanelLibrary& library, const std::vector<int>& indexes)
    : library_(library) {
  library_.requireStreams();
  for (const int index : indexes) {
    const std::int32_t result = library_.OpenPanelStream(index);
    if (result != TEVLCD_OK) {
      close();
      throw ToolError("cannot open a stream to " + PanelName(index) + ": " +
                      StreamResultText(result));
    }
    open_.push_back(index);
  }
}

OpenStreams::~OpenStreams() { close(); }

void OpenStreams::send(const std::vector<std::uint8_t>& frame, std::uint64_t frameNumber) {
  for (const int index : open_) {
    const std::int32_t result =
        library_.SendStreamFrame(index, frame.data(), static_cast<std::int32_t>(frame.size()));
    if (result != TEVLCD_OK) {
      // A panel that is gone has had its stream closed by the library.
      if (result == TEVLCD_ERROR_DEVICE_GONE)
        open_.erase(std::find(open_.begin(), open_.end(), index));
      throw ToolError(PanelName(index) + " took no frame " + std::to_string(frameNumber) + ": " +
                      StreamResultText(result));
    }
  }
}

void OpenStreams::close() {
  for (const int index : open_) library_.ClosePanelStream(index);
  open_.clear();
}

}  // namespace tevcli
