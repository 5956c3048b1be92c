#include "stream_results.h"

#include <cstdio>

#include "tevlcd.h"

namespace tevfuzz {
namespace {

constexpr int kResults = 7;
const char* const kResultNames[kResults] = {
    "ok", "no such panel", "not open", "device gone", "timeout", "bad argument", "transfer failed"};

std::array<std::array<unsigned long long, kResults>, 3> tallies{};

std::string Name(StreamCall call) {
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

std::string CheckStreamResult(StreamCall call, std::int32_t index, bool goodFrame,
                              std::int32_t result, const StreamModel& model) {
  const std::string what =
      Name(call) + "(" + std::to_string(index) + ") gave " + std::to_string(result);
  if (result < 0 || result >= kResults) return what + ", which is no result";
  ++tallies[static_cast<std::size_t>(call)][static_cast<std::size_t>(result)];
  const bool goodIndex = index >= 0 && index < kStreamIndices;
  const bool goodArguments = goodIndex && (call != StreamCall::Send || goodFrame);
  if (!goodArguments) return result == TEVLCD_ERROR_BAD_ARGUMENT ? "" : what + " for bad arguments";
  if (call != StreamCall::Open && !model.open[static_cast<std::size_t>(index)]) {
    return result == TEVLCD_ERROR_NOT_OPEN ? "" : what + " with no stream open";
  }
  return MayGive(call, result) ? "" : what;
}

std::string FollowStreams(const TevlcdInternals& internals, StreamModel& model, int openedAt) {
  std::string wrong;
  for (std::size_t i = 0; i < model.open.size(); ++i) {
    const bool open = internals.panelStreams[i].open;
    if (open && !model.open[i] && wrong.empty()) {
      wrong = "a stream is open at " + std::to_string(i) + " that is closed";
    }
    if (!open && model.open[i] && openedAt < 0 && wrong.empty()) {
      wrong = "the stream at " + std::to_string(i) + " closed by itself";
    }
    model.open[i] = open;
  }
  return wrong;
}

void PrintStreamTallies() {
  for (std::size_t call = 0; call < tallies.size(); ++call) {
    std::string line = Name(static_cast<StreamCall>(call)) + " results:";
    for (int r = 0; r < kResults; ++r) {
      line += " " + std::string(kResultNames[r]) + " " +
              std::to_string(tallies[call][static_cast<std::size_t>(r)]) +
              (r + 1 < kResults ? "," : "");
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace tevfuzz
