// The tool's JSON: strings escaped as JSON requires and valid UTF-8 whatever
// bytes a panel or a path holds, and the layout scripts and people read.
#include <gtest/gtest.h>

#include "cli/json_text.h"

namespace {

using tevcli::Json;

// One string value and the exact JSON text expected for it, surrounding quotes included.
struct JsonCase {
  const char* name;
  // A std::string rather than a C string, so that a case can hold a zero byte.
  std::string text;
  std::string json;
};

// A failure names the case instead of dumping bytes that may not be printable.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class JsonStringTest : public ::testing::TestWithParam<JsonCase> {};

// The whole output is compared, so a missing quote or an extra escape fails as well as a wrong
// character.
TEST_P(JsonStringTest, IsValidJson) {
  EXPECT_EQ(tevcli::JsonText(Json(GetParam().text)), GetParam().json);
}

// U+FFFD in UTF-8. How many are expected depends on where a sequence breaks: E2 82 followed by z
// is one valid beginning cut short and gives one, while in E0 80 AF the 80 may not follow E0, so
// each of the three bytes gives its own.
const char kReplacement[] = "\xEF\xBF\xBD";

// Each byte that begins no valid sequence, and each valid beginning of one
// that is cut short, becomes one U+FFFD, as Unicode recommends.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringTest,
    ::testing::Values(
        JsonCase{"plain", "TEV MORVANE II", "\"TEV MORVANE II\""}, JsonCase{"empty", "", "\"\""},
        JsonCase{"quote_and_backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        JsonCase{"windows_path", "\\\\?\\hid#vid", "\"\\\\\\\\?\\\\hid#vid\""},
        JsonCase{"control_bytes", std::string("a\nb\x01\x1f", 5) + std::string(1, '\0'),
                 "\"a\\nb\\u0001\\u001f\\u0000\""},
        JsonCase{"delete_is_allowed", "\x7f", "\"\x7f\""},
        JsonCase{"two_three_four_byte_characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                 "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        JsonCase{"lone_continuation_byte", "a\x80z", std::string("\"a") + kReplacement + "z\""},
        JsonCase{"latin1_byte", "caf\xE9", std::string("\"caf") + kReplacement + "\""},
        JsonCase{"overlong_slash", "\xC0\xAF",
                 std::string("\"") + kReplacement + kReplacement + "\""},
        JsonCase{"overlong_three_bytes", "\xE0\x80\xAF",
                 std::string("\"") + kReplacement + kReplacement + kReplacement + "\""},
        JsonCase{"surrogate", "\xED\xA0\x80",
                 std::string("\"") + kReplacement + kReplacement + kReplacement + "\""},
        JsonCase{
            "beyond_unicode", "\xF4\x90\x80\x80",
            std::string("\"") + kReplacement + kReplacement + kReplacement + kReplacement + "\""},
        JsonCase{"cut_inside", "\xE2\x82z", std::string("\"") + kReplacement + "z\""},
        JsonCase{"cut_at_the_end", "ok\xE2\x82", std::string("\"ok") + kReplacement + "\""},
        JsonCase{"highest_character", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonLayout, OneLineOrOneElementALine) {
  // One value of each kind, with a Latin-1 byte inside a string to show that nested strings are
  // repaired too.
  const Json object = {{"panels", std::vector<int>{0, 1}},
                       {"bytes", 230400},
                       {"name", "caf\xE9"},
                       {"missing", nullptr},
                       {"virtual", true},
                       {"rate", 20.5}};
  // A space follows each colon and comma, and nothing breaks the line.
  const std::string line =
      "{\"panels\": [0, 1], \"bytes\": 230400, \"name\": \"caf\xEF\xBF\xBD\", \"missing\": null, "
      "\"virtual\": true, \"rate\": 20.5}";
  // The keys are not in alphabetical order, so output that sorted them would fail here.
  EXPECT_EQ(tevcli::JsonText(object), line) << "keys in the order given";
  // Only the outer array is spread out: each element takes one line, indented by two spaces, in
  // the same form JsonText gives it, and the empty array inside stays [].
  EXPECT_EQ(tevcli::JsonLines(Json::array({object, {{"a", Json::array()}}})),
            "[\n  " + line + ",\n  {\"a\": []}\n]");
  // With no elements there are no line breaks either, just the two brackets.
  EXPECT_EQ(tevcli::JsonLines(Json::array()), "[]");
}

}  // namespace
