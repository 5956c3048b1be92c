// What scripts rely on: standard output carries the verb's result and
// nothing else, --json gives it as JSON, list describes every panel, and the
// trace goes where it is asked to go.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "cli_test.h"

namespace tevclitest {
namespace {

// One run of the tool and what it must print. The test asks every case for exit status 0 and a
// traffic account on standard error, so a run that is meant to fail does not belong in this table.
struct ResultCase {
  const char* name;
  std::vector<std::string> args;
  // Compared whole, final newline included, so "" demands that nothing at all is printed.
  const char* out;  // standard output, exactly
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ResultCase; without it a failing case is shown as raw bytes.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class ResultTest : public CliTest, public ::testing::WithParamInterface<ResultCase> {};

// The traffic account, the library's debug lines and the pictures written
// all go to standard error.
TEST_P(ResultTest, StandardOutputIsTheResultAlone) {
  const ResultCase& c = GetParam();
  const ProcessResult result = run(c.args);
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(result.out, c.out) << Said(result);
  // Asked even of the runs with no panels, so the account must be present on standard error and
  // not merely absent from standard output.
  EXPECT_NE(result.err.find("simulated traffic:"), std::string::npos) << Said(result);
}

// A frame is 320 x 240 x 3 = 230400 bytes. The JSON of fill gives the bytes for one panel, not the
// sum: two panels still report 230400. The names become part of the test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Verbs, ResultTest,
    ::testing::Values(
        ResultCase{"count", {"--simulate", "3", "count"}, "3\n"},
        ResultCase{"count_none", {"--simulate", "0", "count"}, "0\n"},
        ResultCase{"count_json", {"--simulate", "3", "--json", "count"}, "{\"panels\": 3}\n"},
        ResultCase{"fill", {"--simulate", "1", "fill", "red"}, "sent 230400 bytes to panel 0\n"},
        ResultCase{"fill_json_every_panel",
                   {"--simulate", "2", "fill", "red", "--all", "--json"},
                   "{\"bytes\": 230400, \"panels\": [0, 1]}\n"},
        ResultCase{"pattern_traced_to_a_file",
                   {"--simulate", "1", "--trace", "trace.txt", "pattern"},
                   "sent 230400 bytes to panel 0\n"},
        ResultCase{"list_none", {"--simulate", "0", "list"}, ""},
        ResultCase{"list_none_json", {"--simulate", "0", "--json", "list"}, "[]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, CountLeavesTheFirmwareVersionToStandardError) {
  const ProcessResult result = run({"--simulate", "2", "count"});
  ASSERT_EQ(result.status, 0) << Said(result);
  EXPECT_EQ(result.out, "2\n");
  // The simulated panels answer the version request with "1.02"; the library
  // writes it to its debug output, which the tool passes on.
  EXPECT_NE(result.err.find("1.02"), std::string::npos) << Said(result);
}

TEST_F(CliTest, CapsPrintsTheDocumentAlone) {
  const ProcessResult result = run({"--simulate", "2", "caps"});
  ASSERT_EQ(result.status, 0) << Said(result);
  // rfind from position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(result.out.rfind("<?xml ", 0), 0u) << Said(result);
  const std::string end = "</root>\n";
  // Guards the unsigned subtraction below: with shorter output it would wrap round and substr
  // would throw instead of the test failing with a message.
  ASSERT_GE(result.out.size(), end.size());
  EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end) << Said(result);
}

// Whether Python's json module reads `json` and finds `condition` true of
// it (the value is `v`). Python judges, so that the tool's JSON is checked by
// a parser that is not the tool's.
::testing::AssertionResult PythonAgrees(const std::string& dir, const std::string& json,
                                        const std::string& condition) {
  // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
  // closed before Python opens it.
  std::ofstream(dir + "/result.json") << json;
  // The condition is pasted into the script as a Python expression. A false one exits with 3,
  // while JSON that does not parse raises an exception and exits with 1, so the status in the
  // failure message tells the two apart. The child runs in `dir`, so a condition may open files
  // there by bare name.
  const ProcessResult python =
      RunProcess("python3",
                 {"-c",
                  "import json, sys\nv = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                  "sys.exit(0 if (" +
                      condition + ") else 3)",
                  dir + "/result.json"},
                 dir);
  if (python.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "python says " << python.status << " to " << condition << " of\n"
         << json << python.err;
}

TEST_F(CliTest, ListDescribesEveryPanel) {
  const ProcessResult text = run({"--simulate", "2", "list"});
  ASSERT_EQ(text.status, 0) << Said(text);
  std::istringstream lines(text.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // A heading and one row for each of the two panels.
  ASSERT_EQ(rows.size(), 3u) << Said(text);
  EXPECT_EQ(rows[0].rfind("INDEX  MODEL", 0), 0u) << rows[0];
  for (int i = 0; i < 2; ++i) {
    const std::string& row = rows[1 + i];
    EXPECT_EQ(row.rfind(std::to_string(i) + "      TEV MORVANE II  RGB888  320    240     1.02  "
                                            "    \\\\?\\hid#vid_0b05&pid_1988",
                        0),
              0u)
        << row;
  }
  // The prefix checked above stops before the part of the path that tells panels apart, so the
  // difference needs its own check.
  EXPECT_NE(rows[1], rows[2]) << "two panels, one path";

  const ProcessResult json = run({"--simulate", "2", "--json", "list"});
  ASSERT_EQ(json.status, 0) << Said(json);
  // Sorting a dict yields its keys, so a missing or an extra key fails. Backslashes are halved
  // twice, by C++ and then by Python: eight here stand for two in the path.
  EXPECT_TRUE(PythonAgrees(
      dir_, json.out,
      "len(v) == 2 and all(sorted(p) == sorted(['index', 'model', 'format', 'width', 'height', "
      "'firmware', 'path']) for p in v) and [p['index'] for p in v] == [0, 1] and "
      "all((p['model'], p['format'], p['width'], p['height'], p['firmware']) == "
      "('TEV MORVANE II', 'RGB888', 320, 240, '1.02') for p in v) and "
      "all(p['path'].startswith('\\\\\\\\?\\\\hid#vid_0b05&pid_1988') for p in v) and "
      "v[0]['path'] != v[1]['path']"));
  // The same paths as the table's, character for character.
  std::ofstream(path("list.txt")) << text.out;
  // The path is the last column, so splitting a row at double spaces leaves it at the end; [1:]
  // skips the heading. list.txt must be written before this runs.
  EXPECT_TRUE(PythonAgrees(dir_, json.out,
                           "[p['path'] for p in v] == [row.split('  ')[-1] for row in "
                           "open('list.txt', encoding='utf-8').read().splitlines()[1:]]"));
}

TEST_F(CliTest, PlaySummaryAsJson) {
  const PanelSize& panel = SimulatedPanelSize();
  std::vector<std::uint8_t> frames(std::size_t(panel.width) * panel.height * 3 * 4, 0x33);
  std::ofstream(path("frames.rgb"), std::ios::binary)
      .write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size()));
  const ProcessResult result =
      run({"--simulate", "2", "--all", "--json", "play", "--raw", "frames.rgb", "--fps", "20"});
  ASSERT_EQ(result.status, 0) << Said(result);
  // Four frames at 20 a second span three gaps: 3 x 0.05 = 0.15 s, and the rate is 3 / 0.15 = 20,
  // not 4 / 0.15. A frame sent to both panels counts once.
  EXPECT_TRUE(
      PythonAgrees(dir_, result.out,
                   "sorted(v) == sorted(['frames', 'panels', 'seconds', 'frames_per_second', "
                   "'virtual_time', 'stopped_by', 'dropped', 'source_frames_per_second']) and "
                   "v['dropped'] == 0 and v['source_frames_per_second'] is None and v['frames'] == "
                   "4 and v['panels'] == [0, 1] and "
                   "abs(v['seconds'] - 0.15) < 1e-3 and abs(v['frames_per_second'] - 20) < 0.1 and "
                   "v['virtual_time'] is True and v['stopped_by'] is None"));
}

// FNV-1a, 64 bits, as the trace gives it for a shortened frame.
std::string Fnv1a64(const std::vector<std::uint8_t>& bytes) {
  // XOR before multiply is what makes this the 1a variant, and the product must wrap modulo 2^64,
  // as unsigned arithmetic does.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  // Sixteen digits and the terminator fit; the zero padding keeps leading zeros, so the text
  // always has the same length.
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// A file that cannot be opened reads as an empty string, on which a check that some text is absent
// passes; pair such checks with one for text that must be there.
std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST_F(CliTest, TraceGoesToItsFileWithFramesShortUnlessFull) {
  const PanelSize& panel = SimulatedPanelSize();
  std::vector<std::uint8_t> frame(std::size_t(panel.width) * panel.height * 3);
  // The fixed seed gives the same frame on every run, and varied bytes make a hash of only part of
  // the frame come out different.
  std::mt19937 random(3);
  for (std::uint8_t& b : frame) b = static_cast<std::uint8_t>(random());
  std::ofstream(path("frame.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
  // Offset of the last 16-byte row of the dump: 230400 - 16 = 230384, written "000383f0".
  const std::string lastOffset = [&] {
    char text[16];
    std::snprintf(text, sizeof text, "%08zx", frame.size() - 16);
    return std::string(text);
  }();
  // 65536 is a multiple of 16 and lies well inside the frame, so it starts a row in a full dump
  // and falls in the part a short one leaves out.
  const std::string middleOffset = "00010000";

  const ProcessResult shortRun =
      run({"--simulate", "1", "--trace", "short.txt", "raw", "frame.bin"});
  ASSERT_EQ(shortRun.status, 0) << Said(shortRun);
  EXPECT_EQ(shortRun.out, "sent 230400 bytes to panel 0\n");
  EXPECT_NE(shortRun.err.find("trace written to short.txt"), std::string::npos) << Said(shortRun);
  const std::string shortTrace = ReadText(path("short.txt"));
  EXPECT_NE(shortTrace.find("bulk transfer out  ep 0x01  230400 bytes\n    00000000  "),
            std::string::npos);
  // The spaces on both sides tie the match to the offset column, so equal digits among the data do
  // not count.
  EXPECT_NE(shortTrace.find("    " + lastOffset + "  "), std::string::npos);
  EXPECT_EQ(shortTrace.find("    " + middleOffset + "  "), std::string::npos);
  EXPECT_NE(shortTrace.find("fnv-1a 64 of all 230400 bytes: " + Fnv1a64(frame)), std::string::npos)
      << shortTrace;
  // HID reports are shown whole.
  EXPECT_NE(shortTrace.find("HID report out  ep 0x02  65 bytes\n    00000000  ec "),
            std::string::npos);
  // A whole dump would need 230400 / 16 = 14400 rows, so this bound fails if the frame is not
  // shortened.
  EXPECT_LT(shortTrace.size(), 4000u);

  const ProcessResult fullRun =
      run({"--simulate", "1", "--trace", "full.txt", "--trace-full", "raw", "frame.bin"});
  ASSERT_EQ(fullRun.status, 0) << Said(fullRun);
  EXPECT_EQ(fullRun.out, "sent 230400 bytes to panel 0\n");
  const std::string fullTrace = ReadText(path("full.txt"));
  EXPECT_NE(fullTrace.find("    " + middleOffset + "  "), std::string::npos);
  EXPECT_NE(fullTrace.find("    " + lastOffset + "  "), std::string::npos);
  // With every byte in the trace, no hash stands in for left-out rows.
  EXPECT_EQ(fullTrace.find("fnv-1a"), std::string::npos);

  // "-" is standard error.
  const ProcessResult toError = run({"--simulate", "1", "--trace", "-", "raw", "frame.bin"});
  ASSERT_EQ(toError.status, 0) << Said(toError);
  EXPECT_EQ(toError.out, "sent 230400 bytes to panel 0\n");
  EXPECT_NE(toError.err.find("fnv-1a 64 of all 230400 bytes: " + Fnv1a64(frame)), std::string::npos)
      << Said(toError);
}

}  // namespace
}  // namespace tevclitest
