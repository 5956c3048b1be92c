// The theme format's man page, written by hand, against the tables the tool
// reads themes by and the names its sensors give: a key or a sensor that
// the page leaves out fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "dashboard/theme.h"
#include "dashboard/widgets/widget_kind.h"
#include "floor/tool_error.h"
#include "sensors/hardware_monitors.h"
#include "sensors/sensor_source.h"
#include "sensors/system_sensors.h"
#include "tool_run.h"

namespace tevdashtest {
namespace {

const std::string kPage = std::string(TEVLCD_MAN_PAGES) + "/tevlcd-theme.5.in";

// The words each section of the page sets in bold or italics on a line of
// their own (.B, .I, .BI, .IB, .BR, .RB), an alternating macro's arguments
// joined as roff joins them, by the section's heading (.SH or .SS).
std::map<std::string, std::set<std::string>> TaggedWords(const std::string& page) {
  std::map<std::string, std::set<std::string>> sections;
  std::string section;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    const std::string macro = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (macro == ".SH" || macro == ".SS") {
      if (rest.size() >= 2 && rest.front() == '"') rest = rest.substr(1, rest.size() - 2);
      section = rest;
      continue;
    }
    if (macro != ".B" && macro != ".I" && macro != ".BI" && macro != ".IB" && macro != ".BR" &&
        macro != ".RB") {
      continue;
    }
    std::string word;
    if (macro == ".B" || macro == ".I") {
      word = rest;
    } else {
      std::istringstream arguments(rest);
      for (std::string a; arguments >> a;) word += a;
    }
    std::string plain;  // without roff's escapes for a minus sign
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (word.compare(i, 2, "\\-") == 0) continue;
      plain += word[i];
    }
    // Without the punctuation of the sentence it stands in: ".BR clock ."
    const std::size_t first = plain.find_first_not_of("(");
    const std::size_t last = plain.find_last_not_of(",.;:)");
    if (first == std::string::npos || last == std::string::npos || last < first) continue;
    sections[section].insert(plain.substr(first, last - first + 1));
  }
  return sections;
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> parts;
  std::istringstream in(list);
  for (std::string part; std::getline(in, part, ',');) {
    parts.push_back(part.substr(part.find_first_not_of(' ')));
  }
  return parts;
}

// The keys a theme's message lists for an unknown key in `text`.
std::vector<std::string> KeysListed(const std::string& text) {
  try {
    tevcli::ParseTheme(text, "t.toml", ".");
  } catch (const tevcli::ToolError& error) {
    const std::string message = error.what();
    const std::string marker = "the keys are ";
    const std::size_t at = message.find(marker);
    if (at != std::string::npos) return Split(message.substr(at + marker.size()));
  }
  ADD_FAILURE() << "no list of keys for " << text;
  return {};
}

TEST(ThemeManPage, NamesEveryKeyInItsTablesSection) {
  const auto sections = TaggedWords(ReadWhole(kPage));
  const auto expectTagged = [&sections](const std::string& section, const std::string& key) {
    const auto it = sections.find(section);
    ASSERT_NE(it, sections.end()) << "no section \"" << section << "\"";
    EXPECT_TRUE(it->second.count(key)) << "the page's \"" << section << "\" has no .B " << key;
  };
  for (const std::string& key : KeysListed("no_such_key = 1\n")) expectTagged("THEME KEYS", key);

  // Every widget's keys: those a clock's message lists that are not its own.
  std::set<std::string> common;
  const tevcli::WidgetKind* clock = tevcli::FindWidgetKind("clock");
  ASSERT_NE(clock, nullptr);
  for (const std::string& key :
       KeysListed("[[widget]]\ntype = \"clock\"\nradius = 1\nno_such_key = 1\n")) {
    bool own = false;
    for (const tevcli::ThemeKey& k : clock->keys) own = own || key == k.name;
    if (!own) common.insert(key);
  }
  EXPECT_TRUE(common.count("type")) << "the widgets' own keys are read from the message";
  for (const std::string& key : common) expectTagged("Every widget", key);

  const std::vector<std::string> kinds = Split(tevcli::WidgetKindNames());
  EXPECT_GE(kinds.size(), 6u);
  for (const std::string& name : kinds) {
    const tevcli::WidgetKind* kind = tevcli::FindWidgetKind(name);
    ASSERT_NE(kind, nullptr) << name;
    expectTagged("Every widget", name);  // among the types
    for (const tevcli::ThemeKey& key : kind->keys) expectTagged(name + " widgets", key.name);
  }

  // Every key of each kind of source, and the kinds.
  for (const char* source :
       {"type = \"command\"\ncommand = [\"a\"]\n", "type = \"file\"\npath = \"/a\"\n"}) {
    const std::string text =
        std::string("[[source]]\nname = \"a\"\n") + source + "no_such_key = 1\n";
    for (const std::string& key : KeysListed(text)) expectTagged("SOURCES", key);
  }
  expectTagged("SOURCES", "command");
  expectTagged("SOURCES", "file");
}

// A name as the page writes it for any machine: the parts that name this
// machine's CPUs, mounts and interfaces in capitals.
std::string Generic(std::string name) {
  const std::pair<std::string, std::string> instances[] = {
      {"cpu.core0.", "cpu.coreN."},
      {"disk.root.", "disk.MOUNT."},
      {"disk.mnt_data.", "disk.MOUNT."},
      {"net.eth0.", "net.IFACE."},
  };
  for (const auto& [instance, generic] : instances) {
    if (name.rfind(instance, 0) == 0) return generic + name.substr(instance.size());
  }
  return name;
}

TEST(ThemeManPage, NamesEverySensorTheMachineGives) {
  const std::string root = ScratchDir();
  std::filesystem::create_directories(root + "/net");
  WriteWhole(root + "/stat", "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 50 0 50 350 50 0 0 0\n");
  WriteWhole(root + "/meminfo",
             "MemTotal: 16000000 kB\nMemAvailable: 12000000 kB\n"
             "SwapTotal: 2000000 kB\nSwapFree: 1500000 kB\n");
  WriteWhole(root + "/mounts", "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /mnt/data ext4 rw 0 0\n");
  WriteWhole(root + "/net/dev", "h\nh\n  eth0: 1000 10 0 0 0 0 0 0 5000 20 0 0 0 0 0 0\n");
  tevcli::SensorValues values;
  tevcli::SystemSensors system(root);
  system.read(0, values.readings);
  system.read(1000000, values.readings);
  tevcli::AddCpuTemperature(values.readings);
  tevcli::AddClockReadings(values);
  std::filesystem::remove_all(root);

  auto sections = TaggedWords(ReadWhole(kPage));
  const std::set<std::string>& named = sections["SENSOR NAMES"];
  EXPECT_GE(values.readings.size(), 15u);
  for (const auto& [name, reading] : values.readings) {
    EXPECT_TRUE(named.count(Generic(name))) << "the page's SENSOR NAMES have no " << Generic(name);
  }
}

}  // namespace
}  // namespace tevdashtest
