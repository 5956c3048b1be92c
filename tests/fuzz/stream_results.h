// What the fuzzer knows of the streams: which indices have one open, and to
// which panel, from the results the stream functions gave.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "testing/internals.h"

namespace tevfuzz {

constexpr int kStreamIndices = 50;

struct StreamModel {
  std::array<bool, kStreamIndices> open{};
  std::array<int, kStreamIndices> panel{};  // -1 when the open could not tell
  std::array<int, kStreamIndices> life{};   // the panel's plug when the stream was opened
};

enum class StreamCall { Open, Send, Close };
std::string StreamCallName(StreamCall call);

// Empty when the result is one the call may give for these arguments and
// the model, else what is wrong.
std::string CheckStreamResult(StreamCall call, std::int32_t index, bool goodFrame,
                              std::int32_t result, const StreamModel& model);

// Empty when the library has exactly the streams open that the model says,
// else what is wrong; the model then follows the library. An open at
// `openedAt` (-1: the step opened none) may close streams at other indices
// (one that held the same panel, one past the count).
std::string FollowStreams(const TevlcdInternals& internals, StreamModel& model, int openedAt);

}  // namespace tevfuzz
