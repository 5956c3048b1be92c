// A theme's command source: a command run at its interval, its output read
// as a number, a text or a value in JSON, its last good value kept.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "sensors/sensor_source.h"
#include "sensors/user_sources.h"

namespace tevcli {

// The longest text a command's value may be, in bytes.
constexpr std::size_t kLongestCommandText = 256;

struct CommandValue {
  std::optional<double> number;
  std::string text;
  std::string failure;  // empty when the output held a value
};

// The value in a command's output, read as `source` says.
CommandValue ReadCommandOutput(const std::string& output, const UserSource& source);

// Says each new failure on `log`, when given.
std::shared_ptr<SensorSource> MakeCommandSource(const UserSource& source,
                                                std::ostream* log = nullptr);

}  // namespace tevcli
