// The udev rule gives the user the panels, and nothing else: every rule in it
// names a USB device by the IDs the library takes the panels by.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/panel_ids.h"

namespace {

// How the kernel writes an ID in sysfs, and so how udev compares it: four
// lower-case hex digits.
std::string SysfsId(std::uint16_t id) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", id);
  return text;
}

// The values the line matches the attribute against, in ATTR{...}=="..." or
// ATTRS{...}=="..." (the device's own, or that of a device above it).
std::vector<std::string> Matches(const std::string& line, const std::string& attribute) {
  const std::string key = "{" + attribute + "}==\"";
  std::vector<std::string> values;
  for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
    const bool named = (at >= 4 && line.compare(at - 4, 4, "ATTR") == 0) ||
                       (at >= 5 && line.compare(at - 5, 5, "ATTRS") == 0);
    const std::size_t begin = at + key.size();
    const std::size_t end = line.find('"', begin);
    if (named && end != std::string::npos) values.push_back(line.substr(begin, end - begin));
  }
  return values;
}

TEST(UdevRule, EveryRuleNamesThePanelsByTheLibrarysIds) {
  std::ifstream rules(TEVLCD_UDEV_RULE);
  ASSERT_TRUE(rules) << TEVLCD_UDEV_RULE;
  const std::vector<std::string> vendor = {SysfsId(kPanelVendorId)};
  const std::vector<std::string> product = {SysfsId(kPanelProductId)};
  int ruleCount = 0;
  std::string line;
  for (int number = 1; std::getline(rules, line); ++number) {
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (line[line.find_first_not_of(" \t")] == '#') continue;
    SCOPED_TRACE("line " + std::to_string(number) + ": " + line);
    ++ruleCount;
    EXPECT_EQ(Matches(line, "idVendor"), vendor);
    EXPECT_EQ(Matches(line, "idProduct"), product);
  }
  EXPECT_GT(ruleCount, 0) << "no rule in " << TEVLCD_UDEV_RULE;
}

}  // namespace
