/*
 * Turns a widget's text with placeholders, such as "CPU {cpu:.0f}%", into what is shown.
 * ParseFormat splits it once into literal and sensor pieces and checks each style; Format then
 * joins the pieces, with FormatValue looking up each sensor's reading. The style stays text in the
 * piece and is parsed again for each value. Clocks go through strftime, numbers through the type
 * their style names, and what has no usable value becomes kNoValue. The remaining functions ask
 * about the same pieces: lines, sensors, overlong patterns and missing values.
 */
#include "dashboard/format_string.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "sensors/sensor_listing.h"

namespace tevcli {
namespace {

enum class NumberType { AsListed, Fixed, Whole, Bytes, Percent, Duration };

struct NumberStyle {
  // The least width in characters, from 0 to 99; shorter values are filled up with spaces.
  int width = 0;
  int precision = -1;  // -1: the type's own
  NumberType type = NumberType::AsListed;
};

struct NamedType {
  const char* name;
  NumberType type;
  bool takesPrecision;
};

const NamedType kNumberTypes[] = {
    {"f", NumberType::Fixed, true},
    {"d", NumberType::Whole, false},
    {"bytes", NumberType::Bytes, true},
    {"percent", NumberType::Percent, true},
    {"duration", NumberType::Duration, false},
};

// Reads width, precision and type from left to right, with i as the place reached: "6.1f" gives
// width 6, precision 1 and Fixed, and an empty style gives the defaults. A dot without digits, an
// unknown type, or a precision on a type that takes none (".1d") gives nullopt.
std::optional<NumberStyle> ParseNumberStyle(const std::string& style) {
  NumberStyle parsed;
  std::size_t i = 0;
  const auto digits = [&style, &i](int& value) {
    const std::size_t start = i;
    value = 0;
    // At most two digits are taken. A third falls into the type and is refused: "100f" leaves
    // "0f", which names no type.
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
  const std::string type = style.substr(i);
  if (type.empty()) return parsed;
  for (const NamedType& named : kNumberTypes) {
    if (type != named.name) continue;
    if (!named.takesPrecision && parsed.precision >= 0) return std::nullopt;
    parsed.type = named.type;
    return parsed;
  }
  return std::nullopt;
}

// What one of `unit` is in bytes; 1 for a unit that is not one of bytes
// (a number without a unit is taken as bytes). `perSecond` says whether
// it was a rate.
double BytesInUnit(std::string unit, bool& perSecond) {
  // "MiB/s" becomes "MiB" and a rate. The size check keeps the subtraction from wrapping below
  // zero on short units.
  perSecond = unit.size() > 2 && unit.compare(unit.size() - 2, 2, "/s") == 0;
  if (perSecond) unit.erase(unit.size() - 2);
  const std::pair<const char*, double> units[] = {
      {"B", 1},
      {"KiB", 1024.0},
      {"MiB", 1024.0 * 1024},
      {"GiB", 1024.0 * 1024 * 1024},
      {"TiB", 1024.0 * 1024 * 1024 * 1024},
      {"kB", 1e3},
      {"MB", 1e6},
      {"GB", 1e9},
      {"TB", 1e12},
  };
  for (const auto& [name, bytes] : units) {
    if (unit == name) return bytes;
  }
  return 1;
}

// Declared apart from its definition because GCC accepts the attribute, which checks the arguments
// against the format, only on a declaration.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
  char text[128];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// Goes through plain bytes to reach the largest fitting unit: 1536 with the unit MiB is 1610612736
// bytes, divided by 1024 three times, and shows as "1.5 GiB".
std::string BytesText(double value, const std::string& unit, int precision) {
  bool perSecond = false;
  double scaled = value * BytesInUnit(unit, perSecond);
  static const char* const kPrefixed[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t step = 0;
  // The second condition keeps step inside the table, so the largest values stay in EiB however
  // big the number gets.
  while (std::fabs(scaled) >= 1024 && step + 1 < std::size(kPrefixed)) {
    scaled /= 1024;
    ++step;
  }
  const int decimals = precision >= 0 ? precision : step == 0 ? 0 : 1;
  return Printed("%.*f %s%s", decimals, scaled, kPrefixed[step], perSecond ? "/s" : "");
}

// Shows the largest unit that is not zero and the one below it. A unit other than ms, min and h is
// taken as seconds.
std::string DurationText(double value, const std::string& unit) {
  double seconds = value;
  if (unit == "ms") seconds /= 1000;
  if (unit == "min") seconds *= 60;
  if (unit == "h") seconds *= 3600;
  // Past a thousand years a duration says nothing more.
  if (!(std::fabs(seconds) < 3.2e10)) return kNoValue;
  // Rounded before it is split, so 59.6 seconds show as "1m 00s" and not as 60 seconds. The limit
  // above keeps the value within what llround can return.
  const long long whole = std::llround(std::fabs(seconds));
  // The sign looks at the rounded value, so -0.4 seconds show as "0s".
  const std::string sign = seconds < 0 && whole > 0 ? "-" : "";
  // 93784 seconds split into 1 day, 2 hours, 3 minutes and 4 seconds, shown as "1d 02h".
  const long long days = whole / 86400, hours = whole / 3600 % 24, minutes = whole / 60 % 60,
                  secs = whole % 60;
  if (days > 0) return sign + Printed("%lldd %02lldh", days, hours);
  if (hours > 0) return sign + Printed("%lldh %02lldm", hours, minutes);
  if (minutes > 0) return sign + Printed("%lldm %02llds", minutes, secs);
  return sign + Printed("%llds", secs);
}

// "-0" says nothing "0" does not: "-0", "-0.0", "-0.0 KiB".
void DropMinusOfZero(std::string& shown) {
  const std::size_t minus = shown.find('-');
  if (minus == std::string::npos) return;
  const std::size_t end = shown.find_first_not_of("0123456789.", minus + 1);
  const std::string number =
      shown.substr(minus + 1, end == std::string::npos ? end : end - minus - 1);
  // One digit from 1 to 9 is enough to keep the minus: "-0.4" stays, "-0.0 KiB" loses it. A hyphen
  // with no number behind it stays too.
  if (!number.empty() && number.find_first_of("123456789") == std::string::npos) {
    shown.erase(minus, 1);
  }
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so "°C" counts as 2 although
// it takes 3 bytes.
std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Whether text[i] starts a line break, as pango breaks lines; its length.
std::size_t LineBreakAt(const std::string& text, std::size_t i) {
  // Past the end this gives 0, which matches no case, so the cases can look ahead without checking
  // the length.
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
      // The loop adds the last step itself; a "\r\n" is thus counted once.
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

bool IsClock(const std::string& sensor) { return sensor == "time" || sensor == "date"; }

// Counts breaks in literals and clock patterns only; the text of other sensors is not looked at.
// An empty format is one line.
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
  // The room doubles until the text fits. The limit is checked after the attempt, so the last try
  // has room for at least kLongestClockText bytes.
  for (std::size_t room = 128;; room *= 2) {
    text.resize(room + 2);  // the text, the space and the terminating zero
    const std::size_t n = std::strftime(text.data(), text.size(), marked.c_str(), &t);
    if (n > 0) {
      // n counts the added space but not the terminating zero, so n - 1 is the text alone; an
      // empty pattern gives n = 1 and an empty text.
      text.resize(n - 1);
      return text;
    }
    if (room >= kLongestClockText) return std::nullopt;
  }
}

std::vector<std::string> OverlongPatterns(const FormatString& format, const std::tm& t) {
  std::vector<std::string> overlong;
  for (const FormatPiece& piece : format.pieces) {
    // Asks the same function that draws the clock, so the patterns reported are those drawn as
    // kNoValue.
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

// Returns nothing on success, otherwise the byte offset of the mistake in the text. After an
// error, `out` can still hold the pieces read before it.
std::optional<FormatError> ParseFormat(const std::string& text, FormatString& out) {
  out.pieces.clear();
  std::string literal;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Doubled braces are taken first, so that "{{" is not read as the start of a placeholder.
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
    // Only the first colon divides name from style, so "time:%H:%M" keeps "%H:%M" whole.
    const std::size_t colon = inside.find(':');
    FormatPiece piece;
    piece.sensor = inside.substr(0, colon);
    if (colon != std::string::npos) piece.style = inside.substr(colon + 1);
    if (piece.sensor.empty()) return FormatError{i, "a sensor name is missing between the braces"};
    // A '{' in the name shows an earlier brace left open, as in "{cpu {gpu}".
    if (piece.sensor.find_first_of(" {") != std::string::npos) {
      return FormatError{i, "'" + piece.sensor + "' is not a sensor name"};
    }
    if (IsClock(piece.sensor)) {
      if (!piece.style.empty() && piece.style[0] != '%') {
        // The offset skips the brace, the name and the colon to reach the style: 6 in "{time:x}".
        return FormatError{i + 2 + piece.sensor.size(),
                           "the format of " + piece.sensor +
                               " is a strftime pattern such as %H:%M:%S, not '" + piece.style +
                               "'"};
      }
    } else if (!ParseNumberStyle(piece.style)) {
      return FormatError{i + 2 + piece.sensor.size(),
                         "'" + piece.style +
                             "' is not a number format; write [width][.precision][type], the "
                             "type f, d, bytes, percent or duration (d and duration take no "
                             "precision), such as .0f, .1f, 3d, bytes, .0percent"};
    }
    if (!literal.empty()) out.pieces.push_back(FormatPiece{literal, {}, {}});
    literal.clear();
    out.pieces.push_back(std::move(piece));
    i = close;
  }
  if (!literal.empty()) out.pieces.push_back(FormatPiece{literal, {}, {}});
  return std::nullopt;
}

// Missing values, clocks and text readings return early, so neither the number style nor its width
// applies to them.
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
  if (!std::isfinite(value)) return kNoValue;
  std::string shown;
  switch (parsed.type) {
    case NumberType::AsListed:
      shown = ValueText(*reading);
      break;
    case NumberType::Fixed:
      shown =
          parsed.precision >= 0 ? Printed("%.*f", parsed.precision, value) : ValueText(*reading);
      break;
    case NumberType::Whole:
      // std::round takes halves away from zero, where printf alone would usually make "2" of 2.5.
      // Adding 0.0 turns the -0.0 that -0.4 rounds to into 0.0.
      shown = Printed("%.0f", std::round(value) + 0.0);
      break;
    case NumberType::Bytes:
      shown = BytesText(value, reading->unit, parsed.precision);
      break;
    case NumberType::Percent:
      // The number is taken as a percentage already: 47.3 shows as "47%", with nothing multiplied.
      shown = Printed("%.*f%%", parsed.precision >= 0 ? parsed.precision : 0, value);
      break;
    case NumberType::Duration:
      shown = DurationText(value, reading->unit);
      break;
  }
  // Done before the padding, or the dropped minus would leave the text one character short.
  DropMinusOfZero(shown);
  // Padded on the left to its width in characters.
  const std::size_t n = Characters(shown);
  if (n < std::size_t(parsed.width)) shown.insert(0, std::size_t(parsed.width) - n, ' ');
  return shown;
}

// A sensor that `values` does not know counts as missing, like one whose reading has no value.
bool AnyMissing(const FormatString& format, const SensorValues& values) {
  for (const FormatPiece& piece : format.pieces) {
    if (piece.sensor.empty()) continue;
    const SensorReading* reading = values.find(piece.sensor);
    if (reading == nullptr || reading->missing()) return true;
  }
  return false;
}

std::string Format(const FormatString& format, const SensorValues& values) {
  std::string text;
  for (const FormatPiece& piece : format.pieces) {
    text += piece.sensor.empty() ? piece.literal : FormatValue(piece.sensor, piece.style, values);
  }
  return text;
}

}  // namespace tevcli
