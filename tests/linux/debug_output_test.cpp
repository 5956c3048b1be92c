// The Linux debug output: bytes that came from a device reach standard error
// in a form that a terminal shows and never obeys.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "standard_error.h"

namespace {

// One case: the bytes handed to OutputDebugStringA and the exact text that must come out on
// standard error.
struct Shown {
  const char* name;
  std::string message;
  std::string written;
};

class DebugOutputTest : public ::testing::TestWithParam<Shown> {};

TEST_P(DebugOutputTest, ControlBytesAreEscapedAndTheClosingNewlineStays) {
  const std::string written =
      tevlinuxtest::StandardErrorOf([] { OutputDebugStringA(GetParam().message.c_str()); });
  EXPECT_EQ(written, GetParam().written);
}

// Control bytes, 7F and the high bytes become \x and two lowercase hex digits, and only a newline
// at the very end stays raw. A backslash is doubled, so a message that literally contains \x41
// cannot be mistaken for an escaped byte.
INSTANTIATE_TEST_SUITE_P(
    Messages, DebugOutputTest,
    ::testing::Values(Shown{"PlainText", "[DADOZI][dll] FW Verison = 1.02\n",
                            "[DADOZI][dll] FW Verison = 1.02\n"},
                      Shown{"TerminalEscape", "v=\x1b[2J\x07\n", "v=\\x1b[2J\\x07\n"},
                      Shown{"NewlineInside", "a\nb\r\n", "a\\x0ab\\x0d\n"},
                      Shown{"DeleteAndHighBytes", "\x7f\x9b\xff\n", "\\x7f\\x9b\\xff\n"},
                      Shown{"Backslash", "a\\x41\n", "a\\\\x41\n"},
                      Shown{"NoClosingNewline", "tab\tend", "tab\\x09end"},
                      Shown{"LongerThanAnyMessage", std::string(3000, '\x01') + "\n",
                            [] {
                              // Each byte grows to four characters, so 3000 bytes must come out as
                              // 12000 and the newline, with nothing cut off.
                              std::string escaped;
                              for (int i = 0; i < 3000; ++i) escaped += "\\x01";
                              return escaped + "\n";
                            }()}),
    [](const ::testing::TestParamInfo<Shown>& info) { return info.param.name; });

}  // namespace
