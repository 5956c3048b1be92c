/*
 * Judges each stream call's result against a model of the open streams, then compares that model
 * with the library's own state. CheckStreamResult only reads the model, so it must run before the
 * step's open or close is entered there. FollowStreams comes after that entry and overwrites the
 * open flags with what the library holds.
 */
#include "stream_results.h"

#include "run_tallies.h"
#include "tevlcd.h"

namespace tevfuzz {
namespace {

constexpr int kResults = 7;
// The results each call may give once its arguments have passed.
bool MayGive(StreamCall call, std::int32_t result) {
  switch (call) {
    case StreamCall::Open:
      return result == TEVLCD_OK || result == TEVLCD_ERROR_NO_SUCH_PANEL ||
             result == TEVLCD_ERROR_DEVICE_GONE || result == TEVLCD_ERROR_TRANSFER_FAILED;
    case StreamCall::Send:
      return result == TEVLCD_OK || result == TEVLCD_ERROR_DEVICE_GONE ||
             result == TEVLCD_ERROR_TIMEOUT || result == TEVLCD_ERROR_TRANSFER_FAILED;
    case StreamCall::Close:
      return result == TEVLCD_OK;
  }
  return false;
}

}  // namespace

std::string StreamCallName(StreamCall call) {
  switch (call) {
    case StreamCall::Open:
      return "OpenPanelStream";
    case StreamCall::Send:
      return "SendStreamFrame";
    case StreamCall::Close:
      return "ClosePanelStream";
  }
  return "?";
}

std::string CheckStreamResult(StreamCall call, std::int32_t index, bool goodFrame,
                              std::int32_t result, const StreamModel& model) {
  const std::string what =
      StreamCallName(call) + "(" + std::to_string(index) + ") gave " + std::to_string(result);
  // The tally takes only 0 to 6, so other values must return before it.
  if (result < 0 || result >= kResults) return what + ", which is no result";
  TallyStreamResult(call, result);
  const bool goodIndex = index >= 0 && index < kStreamIndices;
  const bool goodArguments = goodIndex && (call != StreamCall::Send || goodFrame);
  // Bad arguments outrank a closed stream: a Send at index 3 with a bad frame must give
  // BAD_ARGUMENT even when nothing is open there. This return also keeps the array access below in
  // range.
  if (!goodArguments) return result == TEVLCD_ERROR_BAD_ARGUMENT ? "" : what + " for bad arguments";
  if (call != StreamCall::Open && !model.open[static_cast<std::size_t>(index)]) {
    return result == TEVLCD_ERROR_NOT_OPEN ? "" : what + " with no stream open";
  }
  return MayGive(call, result) ? "" : what;
}

std::string FollowStreams(const TevlcdInternals& internals, StreamModel& model, int openedAt) {
  std::string wrong;
  for (std::size_t i = 0; i < model.open.size(); ++i) {
    const bool open = internals.panelStates[i].stream.open;
    // Applies even at openedAt, so a new stream must already be marked open in the model.
    if (open && !model.open[i] && wrong.empty()) {
      wrong = "a stream is open at " + std::to_string(i) + " that is closed";
    }
    if (!open && model.open[i] && openedAt < 0 && wrong.empty()) {
      wrong = "the stream at " + std::to_string(i) + " closed by itself";
    }
    // Copied even after a mismatch, so one difference is not reported again next step.
    model.open[i] = open;
  }
  return wrong;
}

}  // namespace tevfuzz
