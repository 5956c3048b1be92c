/*
 * Splits a theme's text into literal and sensor pieces, then joins them again with the current
 * values filled in. ParseFormat checks each style as it splits and stops at the first error;
 * Format later walks the pieces and leaves each sensor to FormatValue. An empty sensor name marks
 * a piece as literal, which is why the parser refuses "{}".
 */
#include "dashboard/format_string.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "sensors/sensor_listing.h"

namespace tevcli {
namespace {

bool IsClock(const std::string& sensor) { return sensor == "time" || sensor == "date"; }

struct NumberStyle {
  int width = 0;
  int precision = -1;  // -1: as `tevlcd sensors` prints it
  char type = 0;       // 'f', 'd' or 0
};

// An empty style is valid and gives the defaults. A number has at most two digits, so "100" leaves
// one over and is refused, as is ".1d", because d already means no decimals.
std::optional<NumberStyle> ParseNumberStyle(const std::string& style) {
  NumberStyle parsed;
  std::size_t i = 0;
  const auto digits = [&style, &i](int& value) {
    const std::size_t start = i;
    value = 0;
    while (i < style.size() && style[i] >= '0' && style[i] <= '9' && i - start < 2) {
      value = value * 10 + (style[i++] - '0');
    }
    return i > start;
  };
  digits(parsed.width);
  if (i < style.size() && style[i] == '.') {
    ++i;
    if (!digits(parsed.precision)) return std::nullopt;
  }
  if (i < style.size() && (style[i] == 'f' || style[i] == 'd')) parsed.type = style[i++];
  if (i != style.size() || (parsed.type == 'd' && parsed.precision >= 0)) return std::nullopt;
  return parsed;
}

}  // namespace

const char* const kNoValue = "–";

std::vector<std::string> FormatString::sensors() const {
  std::vector<std::string> names;
  for (const FormatPiece& piece : pieces) {
    if (!piece.sensor.empty()) names.push_back(piece.sensor);
  }
  return names;
}

// On an error `out` still holds the pieces before it, so use it only when nullopt comes back.
std::optional<FormatError> ParseFormat(const std::string& text, FormatString& out) {
  out.pieces.clear();
  std::string literal;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Doubled braces are taken first, so "{{{time}}}" gives a brace, the time and a brace.
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      literal += c;
      ++i;
      continue;
    }
    if (c == '}') return FormatError{i, "a '}' without its '{' (write '}}' for a brace)"};
    if (c != '{') {
      literal += c;
      continue;
    }
    const std::size_t close = text.find('}', i);
    if (close == std::string::npos) {
      return FormatError{i, "a '{' without its '}' (write '{{' for a brace)"};
    }
    const std::string inside = text.substr(i + 1, close - i - 1);
    // Only the first colon splits, so "{time:%H:%M}" keeps %H:%M whole.
    const std::size_t colon = inside.find(':');
    FormatPiece piece;
    piece.sensor = inside.substr(0, colon);
    if (colon != std::string::npos) piece.style = inside.substr(colon + 1);
    if (piece.sensor.empty()) return FormatError{i, "a sensor name is missing between the braces"};
    // A '{' inside the name means an earlier one was not closed, as in "{cpu {time}".
    if (piece.sensor.find_first_of(" {") != std::string::npos) {
      return FormatError{i, "'" + piece.sensor + "' is not a sensor name"};
    }
    if (IsClock(piece.sensor)) {
      if (!piece.style.empty() && piece.style[0] != '%') {
        return FormatError{i + 2 + piece.sensor.size(),
                           "the format of " + piece.sensor +
                               " is a strftime pattern such as %H:%M:%S, not '" + piece.style +
                               "'"};
      }
    } else if (!ParseNumberStyle(piece.style)) {
      // Points at the style, past the '{', the name and the colon: 10 for "{cpu.temp:x}".
      return FormatError{i + 2 + piece.sensor.size(),
                         "'" + piece.style +
                             "' is not a number format; write [width][.precision][f|d], such "
                             "as .0f, .1f, 3d"};
    }
    if (!literal.empty()) out.pieces.push_back(FormatPiece{literal, {}, {}});
    literal.clear();
    out.pieces.push_back(std::move(piece));
    i = close;
  }
  if (!literal.empty()) out.pieces.push_back(FormatPiece{literal, {}, {}});
  return std::nullopt;
}

std::string FormatValue(const std::string& sensor, const std::string& style,
                        const SensorValues& values) {
  const SensorReading* reading = values.find(sensor);
  if (reading == nullptr || reading->missing()) return kNoValue;
  if (IsClock(sensor)) {
    if (style.empty()) return reading->text;
    char text[128];
    // strftime returns 0 when the result does not fit, and the buffer's content is then undefined;
    // taking n bytes gives an empty text.
    const std::size_t n = std::strftime(text, sizeof text, style.c_str(), &values.localTime);
    return std::string(text, n);
  }
  if (!reading->number) return reading->text;
  const NumberStyle parsed = ParseNumberStyle(style).value_or(NumberStyle{});
  const double value = *reading->number;
  char text[64];
  if (parsed.type == 'd') {
    // round takes halves away from zero, so 2.5 shows as 3; adding 0.0 turns the -0.0 that -0.4
    // rounds to into 0.0.
    std::snprintf(text, sizeof text, "%*.0f", parsed.width, std::round(value) + 0.0);
  } else if (parsed.precision >= 0) {
    std::snprintf(text, sizeof text, "%*.*f", parsed.width, parsed.precision, value);
  } else {
    std::snprintf(text, sizeof text, "%*s", parsed.width, ValueText(*reading).c_str());
  }
  // "-0" says nothing "0" does not.
  std::string shown = text;
  // With .1f, -0.04 prints as "-0.0" and becomes "0.0"; when a width is set, a space replaces the
  // minus so that the text keeps its length. -0.5 keeps its sign, as a nonzero digit follows.
  const std::size_t minus = shown.find("-0");
  if (minus != std::string::npos && shown.find_first_of("123456789", minus) == std::string::npos) {
    shown[minus] = ' ';
    if (parsed.width == 0) shown.erase(minus, 1);
  }
  return shown;
}

std::string Format(const FormatString& format, const SensorValues& values) {
  std::string text;
  for (const FormatPiece& piece : format.pieces) {
    text += piece.sensor.empty() ? piece.literal : FormatValue(piece.sensor, piece.style, values);
  }
  return text;
}

}  // namespace tevcli
