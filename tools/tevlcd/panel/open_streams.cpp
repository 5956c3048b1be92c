/*
 * Opens, feeds and closes a set of panel streams as one. OpenStreams keeps the indexes of the
 * streams it has open and passes them to its StreamBatch for each frame, which leaves one result
 * per index in the same order. That shared order is how a failed result is traced back to its
 * panel. A failed send throws, yet the streams that are not gone stay listed for close().
 */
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

void StreamBatch::send(const std::vector<int>& indexes, const std::uint8_t* frame,
                       std::size_t length) {
  const auto bytes = static_cast<std::int32_t>(length);
  // Sized to this call's indexes, since the list can be shorter than last time once a panel has
  // gone.
  results_.resize(indexes.size());
  if (!library_.hasStreamBatches()) {
    for (std::size_t i = 0; i < indexes.size(); ++i)
      results_[i] = library_.SendStreamFrame(indexes[i], frame, bytes);
    return;
  }
  frames_.resize(indexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) frames_[i] = {indexes[i], frame, bytes};
  // The library takes at most TEVLCD_MAX_PANELS frames a call.
  for (std::size_t first = 0; first < indexes.size(); first += TEVLCD_MAX_PANELS) {
    // With TEVLCD_MAX_PANELS + 2 indexes, the first call takes TEVLCD_MAX_PANELS frames and the
    // second takes 2, its results landing at the same offset as its frames.
    const std::size_t count = std::min<std::size_t>(TEVLCD_MAX_PANELS, indexes.size() - first);
    library_.SendStreamFrames(frames_.data() + first, static_cast<std::int32_t>(count),
                              results_.data() + first);
  }
}

OpenStreams::OpenStreams(const PanelLibrary& library, const std::vector<int>& indexes)
    : library_(library), batch_(library) {
  library_.requireStreams();
  for (const int index : indexes) {
    const std::int32_t result = library_.OpenPanelStream(index);
    if (result != TEVLCD_OK) {
      // A destructor does not run for an object whose constructor throws, so the streams opened so
      // far are closed here.
      close();
      throw ToolError("cannot open a stream to " + PanelName(index) + ": " +
                      StreamResultText(result));
    }
    open_.push_back(index);
  }
}

OpenStreams::~OpenStreams() { close(); }

void OpenStreams::send(const std::vector<std::uint8_t>& frame, std::uint64_t frameNumber) {
  batch_.send(open_, frame.data(), frame.size());
  const std::vector<std::int32_t>& results = batch_.results();
  const auto failed = std::find_if(results.begin(), results.end(),
                                   [](std::int32_t result) { return result != TEVLCD_OK; });
  if (failed == results.end()) return;
  // Looked up before open_ is replaced below, while its positions still match those in results.
  const int index = open_[std::size_t(failed - results.begin())];
  const std::int32_t result = *failed;
  // A panel that is gone has had its stream closed by the library.
  std::vector<int> stillOpen;
  // Other failures, such as a timeout, keep their stream listed. If panels 0, 1 and 2 answer gone,
  // ok and gone, only 1 remains, and the error names panel 0.
  for (std::size_t i = 0; i < open_.size(); ++i) {
    if (results[i] != TEVLCD_ERROR_DEVICE_GONE) stillOpen.push_back(open_[i]);
  }
  open_ = std::move(stillOpen);
  throw ToolError(PanelName(index) + " took no frame " + std::to_string(frameNumber) + ": " +
                  StreamResultText(result));
}

void OpenStreams::close() {
  for (const int index : open_) library_.ClosePanelStream(index);
  // Emptying the list lets the destructor follow an explicit close() without closing a stream
  // twice.
  open_.clear();
}

}  // namespace tevcli
