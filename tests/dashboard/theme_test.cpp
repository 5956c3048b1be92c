// Theme files: what a widget's text shows for each value, and a mistake in a
// theme reported at its line and column.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/tool_error.h"
#include "dashboard/drawn_inputs.h"
#include "dashboard/format_string.h"
#include "dashboard/history.h"
#include "dashboard/theme.h"
#include "dashboard/theme_files.h"
#include "sensors/sensor_source.h"
#include "tool_run.h"

namespace tevdashtest {
namespace {

using tevcli::SensorReading;
using tevcli::SensorValues;

SensorValues SomeValues() {
  SensorValues values;
  values.readings["cpu.temp"] = {"CPU temperature", "°C", "", 47.6, {}};
  values.readings["cpu.load"] = {"CPU load", "%", "", 3.25, {}};
  values.readings["fan.cool"] = {"fan", "RPM", "", -0.2, {}};
  values.readings["nvme.composite"] = {"Composite", "°C", "", std::nullopt, {}};
  values.localTime.tm_year = 126;
  values.localTime.tm_mon = 11;
  values.localTime.tm_mday = 23;
  values.localTime.tm_hour = 9;
  values.localTime.tm_min = 5;
  values.localTime.tm_sec = 7;
  values.localTime.tm_wday = 3;
  tevcli::AddClockReadings(values);
  return values;
}

std::string Shown(const std::string& text, const SensorValues& values) {
  tevcli::FormatString format;
  if (const auto error = tevcli::ParseFormat(text, format)) {
    return "error at " + std::to_string(error->offset) + ": " + error->message;
  }
  return tevcli::Format(format, values);
}

TEST(FormatString, ValuesWithTheirFormats) {
  const SensorValues values = SomeValues();
  const std::pair<const char*, const char*> cases[] = {
      {"{cpu.temp:.0f}°C", "48°C"},
      {"{cpu.temp:.1f}", "47.6"},
      {"{cpu.temp:d}", "48"},
      {"[{cpu.load:5.1f}]", "[  3.2]"},
      {"{cpu.load}", "3.2"},    // as `tevlcd sensors` prints it
      {"{fan.cool:.0f}", "0"},  // never "-0"
      {"{fan.cool:3d}", "  0"},
      {"{time}", "09:05"},
      {"{time:%H:%M:%S}", "09:05:07"},
      {"{date}", "2026-12-23"},
      {"{{{cpu.temp:.0f}}}", "{48}"},
      {"no values", "no values"},
      // A sensor that could not be read, and one there is not, show as a dash.
      {"{nvme.composite:.0f}°C", "–°C"},
      {"{gpu.temp:.0f} / {cpu.temp:.0f}", "– / 48"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Shown(text, values), shown) << text;
}

TEST(FormatString, MistakesAndWhereTheyAre) {
  const SensorValues values = SomeValues();
  const std::pair<const char*, const char*> cases[] = {
      {"CPU {cpu.temp", "error at 4: a '{' without its '}' (write '{{' for a brace)"},
      {"50} %", "error at 2: a '}' without its '{' (write '}}' for a brace)"},
      {"a {} b", "error at 2: a sensor name is missing between the braces"},
      {"{cpu.temp:.2x}",
       "error at 10: '.2x' is not a number format; write [width][.precision][f|d], such as .0f, "
       ".1f, 3d"},
      {"{cpu.temp:.1d}",
       "error at 10: '.1d' is not a number format; write [width][.precision][f|d], such as .0f, "
       ".1f, 3d"},
      {"{time:HH}",
       "error at 6: the format of time is a strftime pattern such as %H:%M:%S, not 'HH'"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Shown(text, values), shown) << text;
}

// Each broken theme, and what is said about it: the line and column of the
// mistake, and in plain words what is wrong.
TEST(ThemeFile, MistakesNameTheirLineAndColumn) {
  const std::pair<const char*, const char*> cases[] = {
      {"width = 320\nheight = = 240\n", "t.toml:2:10: "},
      {"width = \"wide\"\n", "t.toml:1:9: width must be a number"},
      {"width = 0\n", "t.toml:1:9: width must be from 1 to 4096"},
      {"interval = 0.001\n", "t.toml:1:12: interval must be from 0.05 to 3600"},
      {"colour = \"red\"\n",
       "t.toml:1:1: unknown key 'colour' in the theme; the keys are width, height, interval, "
       "background, background_picture, widget"},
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
  };
  const std::string dir = ScratchDir();
  for (const auto& [text, expected] : cases) {
    std::string message = "no error";
    try {
      tevcli::ParseTheme(text, "t.toml", dir);
    } catch (const tevcli::ToolError& error) {
      message = error.what();
    }
    EXPECT_EQ(message.substr(0, std::string(expected).size()), expected) << text;
    // A picture that is not there is named, as the picture code names it.
    if (std::string(text).find("no-such-picture") != std::string::npos) {
      EXPECT_NE(message.find("no-such-picture.png' does not exist"), std::string::npos) << message;
    }
  }
  std::filesystem::remove_all(dir);
}

// Whether two moments draw the same frame, found from what the widgets show:
// the same inputs must mean the same pixels, and a change a widget shows
// must never be taken for none.
TEST(DrawnInputs, ChangeOnlyWithWhatTheWidgetsShow) {
  struct Case {
    const char* widget;
    double before, after;  // cpu.temp
    int secondBefore, secondAfter;
    bool same;
  };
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
  };
  for (const Case& c : cases) {
    const tevcli::Theme theme =
        tevcli::ParseTheme(std::string("[[widget]]\n") + c.widget + "\n", "t.toml", ".");
    tevcli::History history;
    history.follow(theme);
    const auto moment = [&](double temp, int second) {
      SensorValues values = SomeValues();
      values.readings["cpu.temp"].number = temp;
      values.localTime.tm_sec = second;
      tevcli::AddClockReadings(values);
      history.add(values);  // a graph's history grows with every frame
      return tevcli::DrawnInputs(theme, values, history);
    };
    const std::string before = moment(c.before, c.secondBefore);
    EXPECT_EQ(before == moment(c.after, c.secondAfter), c.same) << c.widget;
  }
}

// A graph's history: as many frames as its span, the past of fixed values
// first, the oldest dropped, and kept through a reload for the sensors that
// are still graphed.
TEST(History, KeepsTheSpanOfTheLongestGraph) {
  const auto theme = [](const char* interval, const char* seconds) {
    return tevcli::ParseTheme(std::string("interval = ") + interval +
                                  "\n[[widget]]\ntype = \"graph\"\nsensor = \"cpu.load\"\nwidth = "
                                  "9\nheight = 9\nseconds = " +
                                  seconds + "\n",
                              "t.toml", ".");
  };
  const auto load = [](std::optional<double> value) {
    SensorValues values;
    if (value) values.readings["cpu.load"].number = value;
    return values;
  };
  using Kept = std::deque<std::optional<double>>;
  tevcli::History history;
  history.follow(theme("2", "5"));  // 5 s at one frame in 2 s: 3 frames and the newest
  EXPECT_EQ(history.capacity("cpu.load"), 4u);
  history.prime({{"cpu.load", {1, 2, 3, 4, 5}}});  // room for three, the newest three
  EXPECT_EQ(history.of("cpu.load"), (Kept{3, 4, 5}));
  history.add(load(6));
  history.add(load(std::nullopt));  // a gap, not a number
  EXPECT_EQ(history.of("cpu.load"), (Kept{4, 5, 6, std::nullopt}));
  history.prime({{"cpu.load", {9}}});  // only an empty history is primed
  EXPECT_EQ(history.of("cpu.load"), (Kept{4, 5, 6, std::nullopt}));

  history.follow(theme("1", "1"));  // a reload with a shorter graph keeps the newest
  EXPECT_EQ(history.of("cpu.load"), (Kept{6, std::nullopt}));
  history.follow(tevcli::ParseTheme("", "t.toml", "."));  // no graph left
  EXPECT_TRUE(history.of("cpu.load").empty());
}

TEST(FixedValues, MistakesNameTheirLineAndColumn) {
  const std::pair<const char*, const char*> cases[] = {
      {"[values]\n\"cpu.load\" = \"high\"\n",
       ":2:14: the value of 'cpu.load' must be a number, or an array of numbers ending in it"},
      {"[values]\n\"cpu.load\" = [1, 2, \"x\"]\n",
       ":2:21: the value of 'cpu.load' must be a number, or an array of numbers ending in it"},
      {"[values]\n\"cpu.load\" = []\n",
       ":2:14: the value of 'cpu.load' must be a number, or an array of numbers ending in it"},
      {"time = 10\n", ":1:8: time must be a local date and time, such as 2026-12-23T10:09:30"},
  };
  const std::string dir = ScratchDir();
  const std::string path = dir + "/values.toml";
  for (const auto& [text, expected] : cases) {
    WriteWhole(path, text);
    std::string message = "no error";
    try {
      tevcli::FixedSensors::FromFile(path);
    } catch (const tevcli::ToolError& error) {
      message = error.what();
    }
    EXPECT_EQ(message, path + expected) << text;
  }
  // An array is the sensor's past, then its value.
  WriteWhole(path, "[values]\n\"cpu.load\" = [1, 2, 3]\n");
  tevcli::FixedSensors sensors = tevcli::FixedSensors::FromFile(path);
  EXPECT_EQ(sensors.read().find("cpu.load")->number, 3.0);
  EXPECT_EQ(sensors.past().at("cpu.load"), (std::vector<double>{1, 2}));
  std::filesystem::remove_all(dir);
}

TEST(ThemeFile, TheShippedThemesRead) {
  for (const char* name : {"default", "cpu-temperature", "graphs"}) {
    const tevcli::Theme theme =
        tevcli::LoadTheme(std::string(TEVLCD_THEMES_SOURCE) + "/" + name + ".toml");
    EXPECT_FALSE(theme.widgets.empty()) << name;
    EXPECT_TRUE(theme.sensors().count("cpu.temp")) << name;
  }
  // The built-in default is the shipped default.toml.
  const tevcli::Theme builtIn = tevcli::LoadThemeFile("");
  const tevcli::Theme file = tevcli::LoadTheme(std::string(TEVLCD_THEMES_SOURCE) + "/default.toml");
  EXPECT_EQ(builtIn.widgets.size(), file.widgets.size());
  EXPECT_EQ(builtIn.sensors(), file.sensors());
}

}  // namespace
}  // namespace tevdashtest
