// Theme files: what a widget's text shows for each value, and a mistake in a
// theme reported at its line and column.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "dashboard/drawn_inputs.h"
#include "dashboard/format_string.h"
#include "dashboard/history.h"
#include "dashboard/renderer.h"
#include "dashboard/theme.h"
#include "dashboard/theme_files.h"
#include "dashboard/widgets/text.h"
#include "floor/tool_error.h"
#include "sensors/fixed_values.h"
#include "sensors/sensor_source.h"
#include "tool_run.h"

namespace tevdashtest {
namespace {

using tevcli::SensorReading;
using tevcli::SensorValues;

// The readings the format tests share. Each is a label, a unit, a source, a number and a text; the
// numbers sit at the edges of rounding, sign and scale. There is no gpu.temp here, and a case
// below depends on that.
SensorValues SomeValues() {
  SensorValues values;
  values.readings["cpu.temp"] = {"CPU temperature", "°C", "", 47.6, {}};
  values.readings["cpu.load"] = {"CPU load", "%", "", 3.25, {}};
  values.readings["fan.cool"] = {"fan", "RPM", "", -0.2, {}};
  values.readings["half.up"] = {"half", "", "", 2.5, {}};
  values.readings["half.down"] = {"half", "", "", -0.5, {}};
  values.readings["nvme.composite"] = {"Composite", "°C", "", std::nullopt, {}};
  // In KiB/s, so one step up is 18739.2 / 1024 = 18.3 MiB/s.
  values.readings["net.rx"] = {"received", "KiB/s", "", 18739.2, {}};    // 18.3 MiB/s
  // As bytes this is about -0.1, which rounds to zero and must lose its sign.
  values.readings["net.idle"] = {"received", "KiB/s", "", -0.0001, {}};  // never "-0 B/s"
  // 4000 MiB / 1024 = 3.906, shown as 3.9 GiB.
  values.readings["mem.used"] = {"memory used", "MiB", "", 4000, {}};
  values.readings["file.size"] = {"size", "", "", 1536, {}};  // a plain number is bytes
  values.readings["disk.tiny"] = {"size", "B", "", 512, {}};
  values.readings["uptime"] = {"since boot", "s", "", 273906, {}};  // 3 d 4 h 5 min 6 s
  values.readings["job.hours"] = {"job", "h", "", 1.5, {}};
  // The optional does hold a number here, unlike nvme.composite, so this tests that the formatter
  // looks at the number itself and not just at whether there is one.
  values.readings["broken"] = {"broken", "%", "", std::numeric_limits<double>::infinity(), {}};
  // The C library counts tm_year from 1900 and tm_mon from 0, so 126 and 11 are December 2026;
  // tm_wday 3 is the Wednesday that the 23rd falls on.
  values.localTime.tm_year = 126;
  values.localTime.tm_mon = 11;
  values.localTime.tm_mday = 23;
  values.localTime.tm_hour = 9;
  values.localTime.tm_min = 5;
  values.localTime.tm_sec = 7;
  values.localTime.tm_wday = 3;
  // Called once localTime is filled in. A test that changes the time afterwards has to call this
  // again, as the DrawnInputs test does.
  tevcli::AddClockReadings(values);
  return values;
}

// Parses the text and formats it in one step, and gives a parse error back as text too. One table
// of pairs can then hold right and wrong formats alike, and a format that fails by surprise shows
// its error in the comparison.
std::string Shown(const std::string& text, const SensorValues& values) {
  tevcli::FormatString format;
  // A result that is set means failure; on success it is empty and `format` has been filled.
  if (const auto error = tevcli::ParseFormat(text, format)) {
    return "error at " + std::to_string(error->offset) + ": " + error->message;
  }
  return tevcli::Format(format, values);
}

TEST(FormatString, ValuesWithTheirFormats) {
  const SensorValues values = SomeValues();
  // 3.25 lies exactly between 3.2 and 3.3 and f gives the even digit, 3.2, whereas d takes 2.5 to
  // 3 and -0.5 to -1. A width counts the unit with the number: "18.3 MiB/s" has 10 characters, so
  // 12bytes puts two spaces before it. A duration first turns its unit into seconds: 1.5 h is 5400
  // s, or 1h 30m.
  const std::pair<const char*, const char*> cases[] = {
      {"{cpu.temp:.0f}°C", "48°C"},
      {"{cpu.temp:.1f}", "47.6"},
      {"{cpu.temp:d}", "48"},
      {"[{cpu.load:5.1f}]", "[  3.2]"},
      {"{cpu.load}", "3.2"},    // as `tevlcd sensors` prints it
      {"{fan.cool:.0f}", "0"},  // never "-0"
      {"{fan.cool:3d}", "  0"},
      // d rounds halves away from zero, not to the even neighbour.
      {"{half.up:d}", "3"},
      {"{half.down:d}", "-1"},
      {"{time}", "09:05"},
      {"{time:%H:%M:%S}", "09:05:07"},
      {"{date}", "2026-12-23"},
      {"{{{cpu.temp:.0f}}}", "{48}"},
      {"no values", "no values"},
      // A sensor that could not be read, and one there is not, show as a dash.
      {"{nvme.composite:.0f}°C", "–°C"},
      {"{gpu.temp:.0f} / {cpu.temp:.0f}", "– / 48"},
      // Units scaled and named.
      {"{net.rx:bytes}", "18.3 MiB/s"},
      {"{net.rx:.2bytes}", "18.30 MiB/s"},
      {"[{net.rx:12bytes}]", "[  18.3 MiB/s]"},
      {"{net.idle:bytes}", "0 B/s"},
      {"{mem.used:bytes}", "3.9 GiB"},
      {"{file.size:bytes}", "1.5 KiB"},
      {"{disk.tiny:bytes}", "512 B"},
      {"{cpu.load:percent}", "3%"},
      {"{cpu.load:.1percent}", "3.2%"},
      {"{fan.cool:percent}", "0%"},  // never "-0%"
      {"{uptime:duration}", "3d 04h"},
      {"{job.hours:duration}", "1h 30m"},
      {"{fan.cool:duration}", "0s"},
      {"[{uptime:8duration}]", "[  3d 04h]"},
      // A value that is no number is no value.
      {"{broken}", "–"},
      {"{broken:percent}", "–"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Shown(text, values), shown) << text;
}

// A time pattern may make up to kLongestClockText bytes; past that the time
// is drawn as a dash, and the dashboard names the pattern.
TEST(FormatString, LongTimePatternsUpToTheirBound) {
  const SensorValues values = SomeValues();
  // GNU strftime takes a width, here 200, and pads the year with zeros to fill it: 196 zeros and
  // the four digits. A buffer of a small fixed size would not hold it.
  EXPECT_EQ(Shown("{time:%200Y}", values), std::string(196, '0') + "2026");
  // 1020 zeros and 4 digits make 1024 bytes, the longest text that is still drawn. One more, in
  // the next line, gives the dash, while the brackets around it are kept.
  EXPECT_EQ(Shown("{time:%1024Y}", values), std::string(1020, '0') + "2026");
  EXPECT_EQ(Shown("[{time:%1025Y}]", values), "[–]");
  tevcli::FormatString format;
  // An overlong pattern is no parse error, as its length shows only when it is applied to a time.
  // So the parse must succeed here, and OverlongPatterns, given a time, finds the patterns.
  ASSERT_FALSE(tevcli::ParseFormat("{time:%H} {time:%1025Y} {date:%2000d}", format));
  // They are named in the order they stand in the text, from {date} as well as {time}, and %H,
  // which fits, is left out.
  EXPECT_EQ(tevcli::OverlongPatterns(format, values.localTime),
            (std::vector<std::string>{"%1025Y", "%2000d"}));
}

// Durations from seconds: the two largest parts, the smaller padded.
TEST(FormatString, DurationsReadAsTime) {
  // Seconds are rounded before they are split, so 59.6 becomes 60 and reads 1m 00s. What is
  // smaller than the two parts shown is dropped: 3725 is 1 h 2 min 5 s and reads 1h 02m, and 86399
  // stays at 23h 59m. A minus sign stands once, in front, and 1e12 is too long to show.
  const std::pair<double, const char*> cases[] = {
      {0, "0s"},        {42.4, "42s"},      {59.6, "1m 00s"},  {425, "7m 05s"},   {3600, "1h 00m"},
      {3725, "1h 02m"}, {86399, "23h 59m"}, {86400, "1d 00h"}, {-425, "-7m 05s"}, {1e12, "–"},
  };
  for (const auto& [seconds, shown] : cases) {
    // New values for each case, with the unit s, so that the number is taken as seconds unchanged.
    SensorValues values;
    values.readings["s"] = {"s", "s", "", seconds, {}};
    EXPECT_EQ(Shown("{s:duration}", values), shown) << seconds;
  }
}

TEST(FormatString, MistakesAndWhereTheyAre) {
  const SensorValues values = SomeValues();
  // The offsets count from 0 in the text. A brace mistake points at the brace, as the 4 in "CPU
  // {cpu.temp"; a bad format points at its first character after the colon, which in
  // "{cpu.temp:.2x}" is 10. Whole messages are compared, so rewording one in the parser means
  // changing it here too.
  const std::pair<const char*, const char*> cases[] = {
      {"CPU {cpu.temp", "error at 4: a '{' without its '}' (write '{{' for a brace)"},
      {"50} %", "error at 2: a '}' without its '{' (write '}}' for a brace)"},
      {"a {} b", "error at 2: a sensor name is missing between the braces"},
      {"{cpu.temp:.2x}",
       "error at 10: '.2x' is not a number format; write [width][.precision][type], the type f, "
       "d, bytes, percent or duration (d and duration take no precision), such as .0f, .1f, 3d, "
       "bytes, .0percent"},
      {"{cpu.temp:.1d}",
       "error at 10: '.1d' is not a number format; write [width][.precision][type], the type f, "
       "d, bytes, percent or duration (d and duration take no precision), such as .0f, .1f, 3d, "
       "bytes, .0percent"},
      {"{uptime:.1duration}",
       "error at 8: '.1duration' is not a number format; write [width][.precision][type], the "
       "type f, d, bytes, percent or duration (d and duration take no precision), such as .0f, "
       ".1f, 3d, bytes, .0percent"},
      {"{rx:bytesx}",
       "error at 4: 'bytesx' is not a number format; write [width][.precision][type], the type "
       "f, d, bytes, percent or duration (d and duration take no precision), such as .0f, .1f, "
       "3d, bytes, .0percent"},
      {"{time:HH}",
       "error at 6: the format of time is a strftime pattern such as %H:%M:%S, not 'HH'"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Shown(text, values), shown) << text;
}

// Each broken theme, and what is said about it: the line and column of the
// mistake, and in plain words what is wrong.
TEST(ThemeFile, MistakesNameTheirLineAndColumn) {
  const std::string kBar = "[[widget]]\ntype = \"bar\"\nsensor = \"a\"\nwidth = 9\nheight = 9\n";
  // Joins `times` copies with `between` standing just between them: repeated("a", 3, ".") is
  // "a.a.a". It builds the deep nesting and long texts below.
  const auto repeated = [](const std::string& part, int times, const std::string& between = "") {
    std::string text;
    for (int i = 0; i < times; ++i) text += (i == 0 ? "" : between) + part;
    return text;
  };
  const auto manySources = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      text += "[[source]]\ntype = \"file\"\nname = \"a" + std::to_string(i) + "\"\npath = \"/x\"\n";
    }
    return text;
  };
  // Lines and columns count from 1. A missing key is reported at its table's header, an unknown
  // key at the key, a bad value at the value. A mistake inside a string points into it: in text =
  // "CPU {cpu.temp" the text starts at column 9, and the brace, 4 further on, is at 13. Each
  // expected text is a beginning, so it may stop short of a long list of names.
  const std::pair<std::string, std::string> cases[] = {
      {"width = 320\nheight = = 240\n", "t.toml:2:10: "},
      {"width = \"wide\"\n", "t.toml:1:9: width must be a number"},
      {"width = 0\n", "t.toml:1:9: width must be from 1 to 4096"},
      {"interval = 0.001\n", "t.toml:1:12: interval must be from 0.05 to 3600"},
      {"colour = \"red\"\n",
       "t.toml:1:1: unknown key 'colour' in the theme; the keys are width, height, interval, "
       "background, background_picture, background_fit, rotate, brightness, widget, source"},
      {"background = \"#12345\"\n", "t.toml:1:14: background must be \"#rrggbb\" or one of "},
      {"widget = 3\n", "t.toml:1:10: widget must be an array of tables: write each as [[widget]]"},
      {"[[widget]]\nx = 3\n", "t.toml:1:1: a widget needs type"},
      {"[[widget]]\ntype = \"dial\"\n",
       "t.toml:2:8: unknown widget type 'dial'; the types are text, bar, ring, graph, picture, "
       "clock"},
      {"[[widget]]\ntype = \"text\"\nx = 1\n", "t.toml:1:1: a text widget needs text"},
      {"[[widget]]\ntype = \"text\"\ntext = \"CPU {cpu.temp\"\n",
       "t.toml:3:13: a '{' without its '}' (write '{{' for a brace)"},
      {"[[widget]]\ntype = \"text\"\ntext = \"a\"\nalign = \"middle\"\n",
       "t.toml:4:9: align must be left, center or right"},
      {"[[widget]]\ntype = \"text\"\ntext = \"a\"\nradius = 3\n",
       "t.toml:4:1: unknown key 'radius' in a text widget; the keys are type, x, y, color, text, "
       "font, size, align"},
      {"[[widget]]\ntype = \"bar\"\nsensor = \"cpu.load\"\nwidth = 10\n",
       "t.toml:1:1: a bar widget needs height"},
      {"[[widget]]\ntype = \"bar\"\nsensor = \"cpu load\"\nwidth = 10\nheight = 2\n",
       "t.toml:3:10: 'cpu load' is not a sensor name"},
      {"[[widget]]\ntype = \"ring\"\nsensor = \"cpu.load\"\nradius = 10\nmin = 5\nmax = 5\n",
       "t.toml:1:1: a ring widget needs min below max"},
      {"[[widget]]\ntype = \"ring\"\nsensor = \"a\"\nradius = 10\nthickness = 11\n",
       "t.toml:5:13: thickness must be from 1 to 10"},
      {"[[widget]]\ntype = \"clock\"\nradius = 10\nseconds_hand = \"no\"\n",
       "t.toml:4:16: seconds_hand must be true or false"},
      {"[[widget]]\ntype = \"picture\"\nfile = \"no-such-picture.png\"\n", "t.toml:3:8: '"},
      {"[[widget]]\ntype = \"ring\"\nsensor = \"a\"\nradius = 10\nmin = nan\n",
       "t.toml:5:7: min must be from -1e+09 to 1e+09, not nan"},
      {"interval = nan\n", "t.toml:1:12: interval must be from 0.05 to 3600, not nan"},
      {"[[widget]]\ntype = \"graph\"\nsensor = \"a\"\nwidth = 9\nheight = 9\nseconds = inf\n",
       "t.toml:6:11: seconds must be from 1 to 3600, not inf"},
      // Nesting that would run the TOML parser off the stack, refused before it.
      {"[" + repeated("a", 40000, ".") + "]\n",
       "t.toml:1:1: tables and arrays nest more than 64 levels deep here"},
      {"width = 1\n" + repeated("a", 40000, ".") + " = 1\n",
       "t.toml:2:128: tables and arrays nest more than 64 levels deep here"},
      {"[values]\nx = " + repeated("[", 40000) + "\n",
       "t.toml:2:67: tables and arrays nest more than 64 levels deep here"},
      {"x = " + repeated("{a = ", 40000) + "\n",
       "t.toml:1:163: tables and arrays nest more than 64 levels deep here"},
      // 64 levels are not too deep (and not a theme key).
      {"[" + repeated("a", 64, ".") + "]\n", "t.toml:1:2: unknown key 'a' in the theme"},
      // One text is bounded: its layout's time grows faster than its length.
      {"[[widget]]\ntype = \"text\"\ntext = \"a" + repeated("\u0301", 1024) + "\"\n",
       "t.toml:3:8: a text holds at most 1024 characters; this one has 1025"},
      {"[[widget]]\ntype = \"text\"\ntext = \"" + repeated("\\n", 64) + "\"\n",
       "t.toml:3:8: a text shows at most 64 lines; this one has 65"},
      {"[[widget]]\ntype = \"text\"\ntext = \"{time:" + repeated("%n", 64) + "}\"\n",
       "t.toml:3:8: a text shows at most 64 lines; this one has 65"},
      {"[[widget]]\ntype = \"text\"\ntext = \"a\"\nsize = 241\n",
       "t.toml:4:8: size must be from 1 to 240"},
      // The theme's own sources.
      {"[[source]]\nname = \"a\"\n", "t.toml:1:1: a source needs type"},
      {"[[source]]\ntype = \"exec\"\nname = \"a\"\n",
       "t.toml:2:8: unknown source type 'exec'; the types are command, file"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\n",
       "t.toml:1:1: a command source needs command"},
      {"[[source]]\ntype = \"command\"\nname = \"gpu temp\"\ncommand = [\"a\"]\n",
       "t.toml:3:8: 'gpu temp' is not a sensor name"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = \"nvidia-smi -q\"\n",
       "t.toml:4:11: command must be an array of strings, such as [\"a\", \"b\"]"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = []\n",
       "t.toml:4:11: command must be an array of strings"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\", 1]\n",
       "t.toml:4:17: each item of command must be a string"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"\"]\n",
       "t.toml:4:11: the command's first word is empty"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\"]\nread = \"xml\"\n",
       "t.toml:5:8: read must be number, text or json"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\"]\nread = \"json\"\n",
       "t.toml:1:1: a command source that reads json needs json, the path to its value"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\"]\njson = \"a\"\n",
       "t.toml:5:8: json is the path of a value in JSON: give read = \"json\" with it"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\"]\nread = \"json\"\n"
       "json = \"a..b\"\n",
       "t.toml:6:8: a member's name is empty at character 3 of 'a..b'"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\"]\nread = \"json\"\n"
       "json = \"a[x]\"\n",
       "t.toml:6:8: an element's index must be a whole number at character 2 of 'a[x]'"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\"]\ntimeout = 0\n",
       "t.toml:5:11: timeout must be from 0.01 to 600"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\"]\ninterval = 0.01\n",
       "t.toml:5:12: interval must be from 0.1 to 86400"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\"]\nstale_after = 1.5\n",
       "t.toml:5:15: stale_after must be a whole number of reads"},
      {"[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\"]\nunit = 3\n",
       "t.toml:5:8: unit must be a string"},
      {"[[source]]\ntype = \"file\"\nname = \"a\"\npath = \"/x\"\ncommand = [\"a\"]\n",
       "t.toml:5:1: unknown key 'command' in a file source; the keys are type, name, interval, "
       "unit, stale_after, path, scale, offset"},
      {"[[source]]\ntype = \"file\"\nname = \"a\"\npath = \"\"\n",
       "t.toml:4:8: path must name a file"},
      {"[[source]]\ntype = \"file\"\nname = \"a\"\npath = \"/x\"\nscale = 1e10\n",
       "t.toml:5:9: scale must be from -1e+09 to 1e+09"},
      {"[[source]]\ntype = \"file\"\nname = \"a\"\npath = \"/x\"\n[[source]]\ntype = \"file\"\n"
       "name = \"a\"\npath = \"/y\"\n",
       "t.toml:5:1: two sources give a"},
      {manySources(33), "t.toml:129:1: a theme has at most 32 sources"},
      // Thresholds: a list of [value, colour], the values rising.
      {kBar + "thresholds = 60\n",
       "t.toml:6:14: thresholds must be an array of [value, colour] pairs, such as [[60, "
       "\"#ffcc00\"], [80, \"#ff3030\"]]"},
      {kBar + "thresholds = [60, \"red\"]\n",
       "t.toml:6:15: each of thresholds is a value and its colour, such as [60, \"#ffcc00\"]"},
      {kBar + "thresholds = [[60]]\n",
       "t.toml:6:15: each of thresholds is a value and its colour, such as [60, \"#ffcc00\"]"},
      {kBar + "thresholds = [[60, \"red\"], [\"80\", \"red\"]]\n",
       "t.toml:6:28: each of thresholds is a value and its colour, such as [60, \"#ffcc00\"]"},
      {kBar + "thresholds = [[60, \"red\", 1]]\n",
       "t.toml:6:15: each of thresholds is a value and its colour, such as [60, \"#ffcc00\"]"},
      {kBar + "thresholds = [[60, \"#ff00\"]]\n",
       "t.toml:6:20: a colour of thresholds must be \"#rrggbb\" or one of "},
      {kBar + "thresholds = [[60, \"red\"], [60, \"blue\"]]\n",
       "t.toml:6:29: the values of thresholds must rise from one to the next: 60 comes after 60"},
      {kBar + "thresholds = [[80, \"red\"], [60, \"blue\"]]\n",
       "t.toml:6:29: the values of thresholds must rise from one to the next: 60 comes after 80"},
      {kBar + "thresholds = [[2e9, \"red\"]]\n",
       "t.toml:6:16: a value of thresholds must be from -1e+09 to 1e+09"},
      {kBar + "thresholds = [[nan, \"red\"]]\n",
       "t.toml:6:16: a value of thresholds must be from -1e+09 to 1e+09, not nan"},
      {kBar + "thresholds = [[-inf, \"red\"]]\n",
       "t.toml:6:16: a value of thresholds must be from -1e+09 to 1e+09, not -inf"},
      {kBar + "blend = 1\n", "t.toml:6:9: blend must be true or false"},
      {"[[widget]]\ntype = \"ring\"\nsensor = \"a\"\nradius = 9\nblend = \"yes\"\n",
       "t.toml:5:9: blend must be true or false"},
      {"[[widget]]\ntype = \"graph\"\nsensor = \"a\"\nwidth = 9\nheight = 9\nthresholds = "
       "{60 = \"red\"}\n",
       "t.toml:6:14: thresholds must be an array of [value, colour] pairs"},
      {"[[widget]]\ntype = \"text\"\ntext = \"{time}\"\nthresholds = [[1, \"red\"]]\n",
       "t.toml:4:14: thresholds follow a value, and this text shows none; name one with sensor"},
      {"[[widget]]\ntype = \"text\"\ntext = \"a\"\nsensor = \"a b\"\n",
       "t.toml:4:10: 'a b' is not a sensor name"},
      // The box a text is fitted to.
      {"[[widget]]\ntype = \"text\"\ntext = \"a\"\nmax_width = 0\n",
       "t.toml:4:13: max_width must be from 1 to 4096"},
      {"[[widget]]\ntype = \"text\"\ntext = \"a\"\nmax_height = \"tall\"\n",
       "t.toml:4:14: max_height must be a number"},
      {"[[widget]]\ntype = \"text\"\ntext = \"a\"\nmissing = 0\n",
       "t.toml:4:11: missing must be a string"},
      // A key written with dots is a table to TOML, which the message says.
      {"[[widget]]\ntype = \"text\"\ntext = \"a\"\nfont.size = 20\n",
       "t.toml:4:1: font.size is read by TOML as table [font] key size; font must be a string"},
      {"[[widget]]\ntype = \"clock\"\nradius = 10\nseconds.hand = false\n",
       "t.toml:4:1: seconds.hand is read by TOML as table [seconds] key hand, an unknown key "
       "'seconds' in a clock widget; the keys are type, x, y, color, radius, background, "
       "seconds_hand"},
      {"widget.type = \"text\"\n",
       "t.toml:1:1: widget.type is read by TOML as table [widget] key type; widget must be an "
       "array of tables: write each as [[widget]]"},
      {"rotate = \"90\"\n", "t.toml:1:10: rotate must be a number"},
      {"rotate = 45\n", "t.toml:1:10: rotate must be 0, 90, 180 or 270"},
      {"rotate = 90.5\n", "t.toml:1:10: rotate must be 0, 90, 180 or 270"},
      {"rotate = 360\n", "t.toml:1:10: rotate must be from 0 to 270"},
      {"rotate = -90\n", "t.toml:1:10: rotate must be from 0 to 270"},
      {"brightness = true\n", "t.toml:1:14: brightness must be a number"},
      {"brightness = 100.5\n", "t.toml:1:14: brightness must be from 0 to 100"},
      {"background_fit = 1\n", "t.toml:1:18: background_fit must be a string"},
      {"background_fit = \"fill\"\n",
       "t.toml:1:18: background_fit must be contain, cover or stretch"},
      {"[[widget]]\ntype = \"picture\"\nfile = \"" + std::string(TEVLCD_DOCS_THEMES) +
           "/default.png\"\nfit = \"Cover\"\n",
       "t.toml:4:7: fit must be contain, cover or stretch"},
  };
  // The folder that relative picture paths are looked up in. It stays empty, so
  // no-such-picture.png is sure to be absent.
  const std::string dir = ScratchDir();
  for (const auto& [text, expected] : cases) {
    // Stays so if the theme is accepted, and then matches no expected text, so a mistake that goes
    // unnoticed fails the test.
    std::string message = "no error";
    try {
      tevcli::ParseTheme(text, "t.toml", dir);
    } catch (const tevcli::ToolError& error) {
      message = error.what();
    }
    // Just as much of the message as is expected gets compared. The theme is cut to 200 characters
    // in the failure's output, since the nested ones are tens of thousands long.
    EXPECT_EQ(message.substr(0, expected.size()), expected) << text.substr(0, 200);
    // A picture that is not there is named, as the picture code names it.
    if (text.find("no-such-picture") != std::string::npos) {
      // The table cannot hold this whole message, because the path in it contains the scratch
      // folder, so the rest is looked for here.
      EXPECT_NE(message.find("no-such-picture.png' does not exist"), std::string::npos) << message;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(ThemeFile, TextsAlignBothSpellingsOfCentre) {
  const std::pair<const char*, tevcli::Align> cases[] = {
      {"", tevcli::Align::Left},
      {"align = \"left\"\n", tevcli::Align::Left},
      {"align = \"center\"\n", tevcli::Align::Centre},
      {"align = \"centre\"\n", tevcli::Align::Centre},
      {"align = \"right\"\n", tevcli::Align::Right},
  };
  // The first case adds no align line at all, which tests the default.
  for (const auto& [line, align] : cases) {
    const tevcli::Theme theme = tevcli::ParseTheme(
        std::string("[[widget]]\ntype = \"text\"\ntext = \"a\"\n") + line, "t.toml", ".");
    // Must hold before widgets[0] is used below, as indexing an empty vector is undefined.
    ASSERT_EQ(theme.widgets.size(), 1u);
    // PartOf gives the widget as its own type, which is where align is kept.
    EXPECT_EQ(tevcli::PartOf<tevcli::TextWidget>(theme.widgets[0]).align, align) << line;
  }
}

// NaN and the infinities are a mistake for every number a theme holds: at
// its line, whatever the key's range.
TEST(ThemeFile, EveryNumberMustBeFinite) {
  // A picture that does exist, so that the number is the one mistake in the picture cases.
  const std::string picture = std::string(TEVLCD_DOCS_THEMES) + "/default.png";
  // A theme is made of `before`, then the key and a value on a line of their own. `before` must
  // end in a newline or be empty, as the expected line number is counted from its newlines.
  struct Case {
    std::string before;  // the lines before the key
    const char* key;
  };
  // Each of these beginnings leaves out the keys tested with it, because TOML refuses a key given
  // twice and that error would hide the one looked for.
  const std::string text = "[[widget]]\ntype = \"text\"\ntext = \"a\"\n";
  const std::string bar = "[[widget]]\ntype = \"bar\"\nsensor = \"a\"\nwidth = 9\nheight = 9\n";
  const std::string graph = "[[widget]]\ntype = \"graph\"\nsensor = \"a\"\nwidth = 9\nheight = 9\n";
  const std::string ring = "[[widget]]\ntype = \"ring\"\nsensor = \"a\"\nradius = 9\n";
  // Left without the radius it needs, so that radius itself can be tested; the case for x adds a
  // good radius first.
  const std::string clock = "[[widget]]\ntype = \"clock\"\n";
  const std::string image = "[[widget]]\ntype = \"picture\"\nfile = \"" + picture + "\"\n";
  const std::string command = "[[source]]\ntype = \"command\"\nname = \"a\"\ncommand = [\"a\"]\n";
  const std::string file = "[[source]]\ntype = \"file\"\nname = \"a\"\npath = \"/x\"\n";
  // Each number key of a kind of table needs a row here. A key that is new to the theme is not
  // tested for nan and inf until it is added.
  const Case cases[] = {
      {"", "width"},
      {"", "height"},
      {"", "interval"},
      {text, "x"},
      {text, "y"},
      {text, "size"},
      {bar, "min"},
      {bar, "max"},
      {graph, "seconds"},
      {ring, "thickness"},
      {ring, "min"},
      {clock, "radius"},
      {image, "width"},
      {image, "height"},
      {clock + "radius = 9\n", "x"},
      {text, "max_width"},
      {text, "max_height"},
      {"", "rotate"},
      {"", "brightness"},
      {command, "interval"},
      {command, "timeout"},
      {command, "stale_after"},
      {file, "scale"},
      {file, "offset"},
  };
  for (const Case& c : cases) {
    // One more than the newlines before the key: 1 for a key at the top of the theme, and 4 after
    // the three lines of `text`.
    const std::string line = std::to_string(std::count(c.before.begin(), c.before.end(), '\n') + 1);
    // The ways TOML can write a number that is not finite, with and without a sign.
    for (const char* value : {"nan", "+nan", "-nan", "inf", "+inf", "-inf"}) {
      const std::string theme = c.before + c.key + " = " + value + "\n";
      std::string message = "no error";
      try {
        tevcli::ParseTheme(theme, "t.toml", ".");
      } catch (const tevcli::ToolError& error) {
        message = error.what();
      }
      // The value follows the key and " = ", so its column is the key's length and 4: "width =
      // nan" has the value at 9.
      const std::string where =
          "t.toml:" + line + ":" + std::to_string(std::strlen(c.key) + 4) + ": " + c.key;
      EXPECT_EQ(message.substr(0, where.size()), where) << theme;
      // Said as TOML writes it.
      const std::string end = std::strstr(value, "nan") != nullptr ? ", not nan"
                              : value[0] == '+' ? std::string(", not ") + (value + 1)
                                                : std::string(", not ") + value;
      // Compared from the message's end, since the range in the middle differs from key to key.
      // The length is checked first, as the subtraction would wrap around on a shorter message.
      // The three nan spellings all end in "nan", +inf loses its plus and -inf keeps its minus.
      EXPECT_TRUE(message.size() > end.size() &&
                  message.compare(message.size() - end.size(), end.size(), end) == 0)
          << theme << message;
    }
  }
}

// Whether two moments draw the same frame, found from what the widgets show:
// the same inputs must mean the same pixels, and a change a widget shows
// must never be taken for none.
TEST(DrawnInputs, ChangeOnlyWithWhatTheWidgetsShow) {
  // One widget at two moments: the temperature and the second at each, and whether DrawnInputs
  // must give the same for both.
  struct Case {
    const char* widget;
    double before, after;  // cpu.temp
    int secondBefore, secondAfter;
    bool same;
  };
  // 47.4 and 47.3 both read 47 without decimals, so that text draws the same, while a bar is drawn
  // from the value itself and differs. A threshold at 47.35 parts the two by colour. With both
  // above 40 the colour is the same, unless blend mixes it by value. The graph differs though 47
  // stays 47, because its history has one more frame.
  const Case cases[] = {
      {"type = \"text\"\ntext = \"{cpu.temp:.0f}\"", 47.4, 47.3, 0, 0, true},
      {"type = \"text\"\ntext = \"{cpu.temp:.1f}\"", 47.4, 47.3, 0, 0, false},
      {"type = \"text\"\ntext = \"{time}\"", 47, 47, 10, 11, true},
      {"type = \"text\"\ntext = \"{time:%S}\"", 47, 47, 10, 11, false},
      {"type = \"bar\"\nsensor = \"cpu.temp\"\nwidth = 9\nheight = 9", 47.4, 47.3, 0, 0, false},
      {"type = \"ring\"\nsensor = \"cpu.temp\"\nradius = 9", 47, 47, 0, 5, true},
      {"type = \"clock\"\nradius = 9\nseconds_hand = false", 47, 47, 10, 11, true},
      {"type = \"clock\"\nradius = 9", 47, 47, 10, 11, false},
      {"type = \"graph\"\nsensor = \"cpu.temp\"\nwidth = 9\nheight = 9", 47, 47, 0, 0, false},
      // The same text in another colour: a threshold between the two values.
      {"type = \"text\"\ntext = \"{cpu.temp:.0f}\"\nthresholds = [[47.35, \"red\"]]", 47.4, 47.3, 0,
       0, false},
      {"type = \"text\"\ntext = \"{cpu.temp:.0f}\"\nthresholds = [[40, \"red\"]]", 47.4, 47.3, 0, 0,
       true},
      {"type = \"text\"\ntext = \"{cpu.temp:.0f}\"\nthresholds = [[40, \"red\"], [50, \"blue\"]]\n"
       "blend = true",
       47.4, 47.3, 0, 0, false},
  };
  for (const Case& c : cases) {
    const tevcli::Theme theme =
        tevcli::ParseTheme(std::string("[[widget]]\n") + c.widget + "\n", "t.toml", ".");
    tevcli::History history;
    // Comes before any add(), since following the theme is what tells the history which sensors to
    // keep and how many frames of each.
    history.follow(theme);
    // Makes the values of one moment and returns what is drawn from them. It also adds them to the
    // shared history, so each call changes what the next one sees, and the calls must come in the
    // order of time.
    const auto moment = [&](double temp, int second) {
      SensorValues values = SomeValues();
      values.readings["cpu.temp"].number = temp;
      values.localTime.tm_sec = second;
      // SomeValues already made the clock's readings from its own second, so they are made again
      // after the change, or {time:%S} would show the old one.
      tevcli::AddClockReadings(values);
      history.add(values);  // a graph's history grows with every frame
      return tevcli::DrawnInputs(theme, values, history);
    };
    // Kept in a variable first: were both calls in one comparison, C++ would leave open which of
    // them runs first.
    const std::string before = moment(c.before, c.secondBefore);
    EXPECT_EQ(before == moment(c.after, c.secondAfter), c.same) << c.widget;
  }
}

// A graph's history: as many frames as its span, the past of fixed values
// first, the oldest dropped, and kept through a reload for the sensors that
// are still graphed.
TEST(History, KeepsTheSpanOfTheLongestGraph) {
  // A theme with one graph. The interval and the span are given as text, since they are pasted
  // into the TOML as they stand.
  const auto theme = [](const char* interval, const char* seconds) {
    return tevcli::ParseTheme(std::string("interval = ") + interval +
                                  "\n[[widget]]\ntype = \"graph\"\nsensor = \"cpu.load\"\nwidth = "
                                  "9\nheight = 9\nseconds = " +
                                  seconds + "\n",
                              "t.toml", ".");
  };
  // Without a value the reading is left out altogether, not listed as missing; the history must
  // still take a place for that frame.
  const auto load = [](std::optional<double> value) {
    SensorValues values;
    if (value) values.readings["cpu.load"].number = value;
    return values;
  };
  using Kept = std::deque<std::optional<double>>;
  tevcli::History history;
  history.follow(theme("2", "5"));  // 5 s at one frame in 2 s: 3 frames and the newest
  // 5 s / 2 s is 2.5, rounded up to 3, and one more for the newest frame makes 4. The place for
  // the newest is why priming takes three values and not four.
  EXPECT_EQ(history.capacity("cpu.load"), 4u);
  history.prime({{"cpu.load", {1, 2, 3, 4, 5}}});  // room for three, the newest three
  EXPECT_EQ(history.of("cpu.load"), (Kept{3, 4, 5}));
  // The 6 fills the fourth place; the gap after it pushes out the 3.
  history.add(load(6));
  history.add(load(std::nullopt));  // a gap, not a number
  EXPECT_EQ(history.of("cpu.load"), (Kept{4, 5, 6, std::nullopt}));
  // Had this been taken, the 9 would stand among values already drawn.
  history.prime({{"cpu.load", {9}}});  // only an empty history is primed
  EXPECT_EQ(history.of("cpu.load"), (Kept{4, 5, 6, std::nullopt}));

  // 1 s at a frame a second needs 1 + 1 = 2 places, so the 4 and the 5 go and the newest two stay,
  // the gap among them.
  history.follow(theme("1", "1"));  // a reload with a shorter graph keeps the newest
  EXPECT_EQ(history.of("cpu.load"), (Kept{6, std::nullopt}));
  // A theme without a graph follows no sensor, so what was kept for cpu.load is dropped rather
  // than left to grow old.
  history.follow(tevcli::ParseTheme("", "t.toml", "."));  // no graph left
  EXPECT_TRUE(history.of("cpu.load").empty());
}

TEST(FixedValues, MistakesNameTheirLineAndColumn) {
  // Each expected text is all that follows the file's path, and the whole message is compared, not
  // just its beginning. Columns count from 1: "cpu.load" with its quotes takes 10 and " = " takes
  // 3, so the value is at 14, and in [1, 2, "x"] the wrong item is at 21.
  const std::pair<const char*, const char*> cases[] = {
      {"[values]\n\"cpu.load\" = \"high\"\n",
       ":2:14: the value of 'cpu.load' must be a number, or an array of numbers ending in it"},
      {"[values]\n\"cpu.load\" = [1, 2, \"x\"]\n",
       ":2:21: the value of 'cpu.load' must be a number, or an array of numbers ending in it"},
      {"[values]\n\"cpu.load\" = []\n",
       ":2:14: the value of 'cpu.load' must be a number, or an array of numbers ending in it"},
      {"time = 10\n", ":1:8: time must be a local date and time, such as 2026-12-23T10:09:30"},
      // A sensor's name unquoted is a table to TOML; and a value outside
      // [values] is not left out without a word.
      {"[values]\ncpu.temp = 50\n",
       ":2:1: cpu.temp is read by TOML as table [cpu] key temp; write \"cpu.temp\" = 50"},
      {"[values]\n\"cpu.load\" = 3\nnet.\"wlp3s0\".rx_rate = [1.5, 2]\n",
       ":3:1: net.wlp3s0.rx_rate is read by TOML as table [net.wlp3s0] key rx_rate; write "
       "\"net.wlp3s0.rx_rate\" = [ 1.5, 2 ]"},
      {"cpu.temp = 50.5\n[values]\n",
       ":1:1: cpu.temp is read by TOML as table [cpu] key temp, outside [values]; write "
       "\"cpu.temp\" = 50.5 under [values]"},
      {"\"cpu.temp\" = 50\n",
       ":1:1: unknown key 'cpu.temp' in the values file; the keys are time and values (a "
       "sensor's value goes under [values])"},
      {"[values]\n\"cpu.load\" = "
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
       ":2:76: tables and arrays nest more than 64 levels deep here"},
  };
  const std::string dir = ScratchDir();
  const std::string path = dir + "/values.toml";
  for (const auto& [text, expected] : cases) {
    // The same file is written over for every case, so nothing of the case before is left in it.
    WriteWhole(path, text);
    std::string message = "no error";
    try {
      // The result is not used; what counts is whether the call throws.
      tevcli::FixedSensors::FromFile(path);
    } catch (const tevcli::ToolError& error) {
      message = error.what();
    }
    // The path goes in front because the scratch folder's name is not known until the test runs.
    EXPECT_EQ(message, path + expected) << text;
  }
  // An array is the sensor's past, then its value.
  WriteWhole(path, "[values]\n\"cpu.load\" = [1, 2, 3]\n");
  tevcli::FixedSensors sensors = tevcli::FixedSensors::FromFile(path);
  // find() gives a pointer into the values read() has just returned, and these live until the end
  // of this statement. To use the pointer any later, keep the values in a variable, as is done
  // with `fixed` below.
  EXPECT_EQ(sensors.read().find("cpu.load")->number, 3.0);
  // The array's last number is the value now, so it is not in the past a second time.
  EXPECT_EQ(sensors.past().at("cpu.load"), (std::vector<double>{1, 2}));
  // Numbers are in the units the machine's sources give the same names, so
  // that the unit formats show a preview as they show the machine.
  WriteWhole(path,
             "[values]\n\"mem.used\" = 6832.1\n\"net.default.rx_rate\" = 2457.6\n"
             "\"disk.root.free\" = 171.4\n\"uptime\" = 273840\n\"cpu.load\" = 23\n"
             "\"my.value\" = 2048\n");
  const SensorValues fixed = tevcli::FixedSensors::FromFile(path).read();
  // The file gives no units; they follow from the names. 6832.1 MiB is 6.7 GiB and 2457.6 KiB/s is
  // 2.4 MiB/s, while disk.root.free is in GiB already and stays 171.4. my.value is no name of the
  // machine's, so it has no unit and 2048 is taken as bytes: 2.0 KiB.
  EXPECT_EQ(Shown("{mem.used:bytes} {net.default.rx_rate:bytes} {disk.root.free:bytes} "
                  "{uptime:duration} {cpu.load:percent} {my.value:bytes}",
                  fixed),
            "6.7 GiB 2.4 MiB/s 171.4 GiB 3d 04h 23% 2.0 KiB");
  // What is not a file is named so, and a FIFO is not waited on.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  // The name, and what the message says after it. There is no line or column, as these fail before
  // any TOML is read.
  const std::pair<std::string, std::string> notFiles[] = {
      {dir + "/fifo", "' is not a regular file"},
      {dir, "' is a folder"},
      {dir + "/none.toml", "' does not exist"},
  };
  for (const auto& [name, expected] : notFiles) {
    std::string message = "no error";
    try {
      // Opening a FIFO to read waits until something opens it to write. Nothing does here, so a
      // reader that did not look at the kind of file first would hang the test at this call rather
      // than fail it.
      tevcli::FixedSensors::FromFile(name);
    } catch (const tevcli::ToolError& error) {
      message = error.what();
    }
    EXPECT_EQ(message, "'" + name + expected);
  }
  std::filesystem::remove_all(dir);
}

// A font fontconfig has no face of is named once a family, with the one
// the texts are drawn in; families it has, and the generic ones, are not.
TEST(ThemeFile, UnknownFontsAreNamedOnce) {
  // One text widget for each font, all in one theme, so that a family met several times can be
  // told once.
  std::string text;
  // "No Such Family Bold" is the same family in another style and gives no warning of its own. The
  // list that begins with an unknown family goes on to DejaVu Sans, which is there, so it is not
  // named either. Case does not matter, as "dejavu sans" shows.
  for (const char* font :
       {"No Such Family", "DejaVu Sans Bold", "Sans", "monospace", "No Such Family Bold",
        "no such family either, DejaVu Sans", "dejavu sans"}) {
    text += std::string("[[widget]]\ntype = \"text\"\ntext = \"a\"\nfont = \"") + font + "\"\n";
  }
  const tevcli::Theme theme = tevcli::ParseTheme(text, "t.toml", ".");
  // One warning for seven widgets. It names DejaVu Sans as the font drawn instead, so the test
  // depends on fontconfig choosing that on the machine it runs on.
  EXPECT_EQ(tevcli::FontWarnings(theme),
            (std::vector<std::string>{"the font 'No Such Family' is not installed; its texts are "
                                      "drawn in DejaVu Sans"}));
  tevcli::ReleaseFonts();
}

TEST(ThemeFile, TheShippedThemesRead) {
  // The themes are listed by hand: a new one is not read here until its name is added. Each must
  // also use cpu.temp, so a theme that does not show it cannot simply join this list.
  for (const char* name : {"default", "cpu-temperature", "graphs", "portrait", "system"}) {
    const tevcli::Theme theme =
        tevcli::LoadTheme(std::string(TEVLCD_THEMES_SOURCE) + "/" + name + ".toml");
    EXPECT_FALSE(theme.widgets.empty()) << name;
    EXPECT_TRUE(theme.sensors().count("cpu.temp")) << name;
  }
  // The built-in default is the shipped default.toml.
  const tevcli::Theme builtIn = tevcli::LoadThemeFile("");
  const tevcli::Theme file = tevcli::LoadTheme(std::string(TEVLCD_THEMES_SOURCE) + "/default.toml");
  // The two are compared by the number of their widgets and the set of their sensors, not key by
  // key.
  EXPECT_EQ(builtIn.widgets.size(), file.widgets.size());
  EXPECT_EQ(builtIn.sensors(), file.sensors());
}

}  // namespace
}  // namespace tevdashtest
