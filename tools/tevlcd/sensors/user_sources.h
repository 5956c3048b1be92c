// The sources a theme adds of its own: a command it runs, a file it reads.
// The theme describes them (dashboard/theme_sources.cpp reads the keys);
// command_source.cpp and file_source.cpp read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensors/sensor_reading.h"

namespace tevcli {

// How a command's output is read.
enum class OutputKind {
  Number,  // its first line, a number
  Text,    // its first line, as it stands
  Json,    // the value at `jsonPath` in the JSON it prints
};

// One step of a path into JSON: a member's name, or an array's element.
struct JsonStep {
  std::string member;  // empty for an element
  std::size_t element = 0;
  bool operator==(const JsonStep& o) const { return member == o.member && element == o.element; }
};

struct UserSource {
  enum class Kind { Command, File };
  Kind kind = Kind::Command;
  std::string name;  // the sensor's name in the theme: "gpu.temp"
  std::string unit;
  std::uint64_t intervalMicros = 2000000;
  // Reads that fail in a row before the last good value shows as stale.
  int staleAfter = 3;
  // A command: its arguments, run without a shell, and how long it may take.
  std::vector<std::string> command;
  std::uint64_t timeoutMicros = 5000000;
  OutputKind output = OutputKind::Number;
  std::vector<JsonStep> jsonPath;
  // A file: the number in it, times `scale`, plus `offset`.
  std::string file;
  double scale = 1;
  double offset = 0;

  bool operator==(const UserSource& o) const {
    return kind == o.kind && name == o.name && unit == o.unit &&
           intervalMicros == o.intervalMicros && staleAfter == o.staleAfter &&
           command == o.command && timeoutMicros == o.timeoutMicros && output == o.output &&
           jsonPath == o.jsonPath && file == o.file && scale == o.scale && offset == o.offset;
  }
  bool operator!=(const UserSource& o) const { return !(*this == o); }
};

// Parses "gpus[0].temp" into its steps; empty on a mistake, with `error`
// saying what it is.
std::vector<JsonStep> ParseJsonPath(const std::string& path, std::string& error);

// The last good value of a source that may fail: kept through failures, and
// marked stale once `staleAfter` of them came in a row.
class KeptReading {
 public:
  KeptReading(SensorReading blank, int staleAfter)
      : reading_(std::move(blank)), staleAfter_(staleAfter) {}
  void good(std::optional<double> number, std::string text);
  void failed();
  const SensorReading& reading() const { return reading_; }

 private:
  SensorReading reading_;
  int staleAfter_;
  int failures_ = 0;
};

}  // namespace tevcli
