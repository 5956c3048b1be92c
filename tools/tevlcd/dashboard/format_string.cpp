#include "dashboard/format_string.h"

#include <cmath>
#include <cstdio>
#include <cstring>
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

// Whether text[i] starts a line break, as pango breaks lines; its length.
std::size_t LineBreakAt(const std::string& text, std::size_t i) {
  const auto byte = [&text](std::size_t at) {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
  };
  switch (byte(i)) {
    case '\r':
      return byte(i + 1) == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f':
      return 1;
    case 0xC2:  // U+0085, next line
      return byte(i + 1) == 0x85 ? 2 : 0;
    case 0xE2:  // U+2028 and U+2029, the line and paragraph separators
      return byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9) ? 3 : 0;
    default:
      return 0;
  }
}

std::size_t LineBreaks(const std::string& text) {
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const std::size_t n = LineBreakAt(text, i)) {
      ++breaks;
      i += n - 1;
    }
  }
  return breaks;
}

// The newlines a strftime pattern makes: those written in it, and %n with
// whatever flags and width come between.
std::size_t PatternLineBreaks(const std::string& pattern) {
  std::size_t breaks = LineBreaks(pattern);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    std::size_t j = i + 1;
    while (j < pattern.size() && std::strchr("_-0^#EO123456789", pattern[j]) != nullptr) ++j;
    if (j < pattern.size() && pattern[j] == 'n') ++breaks;
    i = j;  // past the conversion, so that "%%n" is not taken for one
  }
  return breaks;
}

}  // namespace

std::size_t LinesShown(const FormatString& format) {
  std::size_t breaks = 0;
  for (const FormatPiece& piece : format.pieces) {
    if (piece.sensor.empty()) breaks += LineBreaks(piece.literal);
    if (IsClock(piece.sensor)) breaks += PatternLineBreaks(piece.style);
  }
  return breaks + 1;
}

std::optional<std::string> ClockText(const std::string& pattern, const std::tm& t) {
  // strftime makes 0 bytes both for a text that does not fit and for an
  // empty one; a space after the pattern tells them apart.
  const std::string marked = pattern + " ";
  std::string text;
  for (std::size_t room = 128;; room *= 2) {
    text.resize(room + 2);  // the text, the space and the terminating zero
    const std::size_t n = std::strftime(text.data(), text.size(), marked.c_str(), &t);
    if (n > 0) {
      text.resize(n - 1);
      return text;
    }
    if (room >= kLongestClockText) return std::nullopt;
  }
}

std::vector<std::string> OverlongPatterns(const FormatString& format, const std::tm& t) {
  std::vector<std::string> overlong;
  for (const FormatPiece& piece : format.pieces) {
    if (IsClock(piece.sensor) && !piece.style.empty() && !ClockText(piece.style, t)) {
      overlong.push_back(piece.style);
    }
  }
  return overlong;
}

const char* const kNoValue = "–";

std::vector<std::string> FormatString::sensors() const {
  std::vector<std::string> names;
  for (const FormatPiece& piece : pieces) {
    if (!piece.sensor.empty()) names.push_back(piece.sensor);
  }
  return names;
}

std::optional<FormatError> ParseFormat(const std::string& text, FormatString& out) {
  out.pieces.clear();
  std::string literal;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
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
    const std::size_t colon = inside.find(':');
    FormatPiece piece;
    piece.sensor = inside.substr(0, colon);
    if (colon != std::string::npos) piece.style = inside.substr(colon + 1);
    if (piece.sensor.empty()) return FormatError{i, "a sensor name is missing between the braces"};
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
    return ClockText(style, values.localTime).value_or(kNoValue);
  }
  if (!reading->number) return reading->text;
  const NumberStyle parsed = ParseNumberStyle(style).value_or(NumberStyle{});
  const double value = *reading->number;
  char text[64];
  if (parsed.type == 'd') {
    std::snprintf(text, sizeof text, "%*.0f", parsed.width, std::round(value) + 0.0);
  } else if (parsed.precision >= 0) {
    std::snprintf(text, sizeof text, "%*.*f", parsed.width, parsed.precision, value);
  } else {
    std::snprintf(text, sizeof text, "%*s", parsed.width, ValueText(*reading).c_str());
  }
  // "-0" says nothing "0" does not.
  std::string shown = text;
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
