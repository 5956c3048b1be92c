// The text of a theme's text widget: literal text with sensor values in
// braces, "{cpu.temp:.0f}°C", "{time}", "{date:%A %d %B}", "{{" and "}}" for
// braces themselves.
//
// After the name, a colon and a format: for numbers
// [width][.precision][type], the type one of
//   f         fixed decimals
//   d         rounded to a whole number
//   bytes     scaled to B, KiB, MiB, ... from the sensor's unit, which it
//             names: "18.3 MiB/s" (one decimal past B unless a precision
//             is given)
//   percent   with a percent sign: "42%" (whole unless a precision is given)
//   duration  seconds as the two largest of days, hours, minutes and
//             seconds: "3d 04h", "5m 07s"
// (without a type, with the decimals `tevlcd sensors` gives the sensor's
// unit); for "time" and "date", a strftime pattern.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "sensors/sensor_reading.h"

namespace tevcli {

// "time" and "date", whose format is a strftime pattern.
bool IsClock(const std::string& sensor);

struct FormatPiece {
  std::string literal;  // when `sensor` is empty
  std::string sensor;
  std::string style;  // what follows the colon
};

struct FormatString {
  std::vector<FormatPiece> pieces;
  std::vector<std::string> sensors() const;
};

struct FormatError {
  std::size_t offset;  // in bytes from the start of the text
  std::string message;
};

// The pieces of `text`, or what is wrong with it and where.
std::optional<FormatError> ParseFormat(const std::string& text, FormatString& out);

// The most lines `format` can show: one more than its line breaks, those
// written in it and those its time patterns make with %n.
std::size_t LinesShown(const FormatString& format);

// The most bytes one time pattern may make; past it the time is drawn as
// kNoValue.
constexpr std::size_t kLongestClockText = 1024;

// A strftime pattern at `t`; nullopt when it makes more than kLongestClockText bytes.
std::optional<std::string> ClockText(const std::string& pattern, const std::tm& t);

// The time patterns of `format` that make too much text at `t`.
std::vector<std::string> OverlongPatterns(const FormatString& format, const std::tm& t);

// What a missing or unknown sensor is drawn as.
extern const char* const kNoValue;

std::string Format(const FormatString& format, const SensorValues& values);

// Whether a value `format` shows is missing, or its sensor unknown.
bool AnyMissing(const FormatString& format, const SensorValues& values);

// One value in its style: the strftime pattern of a clock sensor, or the number style.
std::string FormatValue(const std::string& sensor, const std::string& style,
                        const SensorValues& values);

}  // namespace tevcli
