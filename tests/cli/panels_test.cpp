// Choosing panels, the count and capability verbs, help, the version, and
// every error's exit status and message.
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_test.h"
#include "tevlcd.h"

namespace tevclitest {
namespace {

// The output is parsed as XML instead of being searched as text, so layout can change freely while
// the root, device, Index and format elements must stay where they are.
TEST_F(CliTest, CapsPrintsTheDocumentWithEveryPanel) {
  const ProcessResult result = run({"--simulate", "2", "caps"});
  ASSERT_EQ(result.status, 0) << Said(result);
  TiXmlDocument doc;
  doc.Parse(result.out.c_str());
  ASSERT_FALSE(doc.Error()) << doc.ErrorDesc() << "\n" << Said(result);
  // Both the count and the order of the device elements matter: with two simulated panels the list
  // must come out as "0" then "1". If root or device is missing, the TiXmlHandle chain yields
  // null, the loop body never runs, and the empty list fails the comparison below without a crash.
  std::vector<std::string> indexes;
  for (const TiXmlElement* device =
           TiXmlHandle(&doc).FirstChildElement("root").FirstChildElement("device").ToElement();
       device; device = device->NextSiblingElement("device")) {
    const TiXmlElement* index = device->FirstChildElement("Index");
    // GetText returns null for an element without text, and building a std::string from null is
    // undefined. The "?" keeps a place for such a device, so the failure shows which one lacks its
    // index.
    indexes.push_back(index && index->GetText() ? index->GetText() : "?");
    EXPECT_TRUE(device->FirstChildElement("format")) << Said(result);
  }
  EXPECT_EQ(indexes, (std::vector<std::string>{"0", "1"}));
}

// One way of naming panels on the command line, with the panels that must then get the frame. The
// length of reached also sets how many panels are simulated, so {true, false, false} means three
// panels of which only panel 0 is written.
struct ChoiceCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<bool> reached;  // by panel index
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

// CliTest is already a test fixture, so only WithParamInterface is added. Deriving from
// TestWithParam as well would bring in a second ::testing::Test base.
class PanelChoiceTest : public CliTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(PanelChoiceTest, FrameReachesTheChosenPanels) {
  const ChoiceCase& c = GetParam();
  // The options go after the verb and its colour, so these cases also show that --index and --all
  // are accepted there. The --out folder is two levels deep and this test does not create it.
  std::vector<std::string> args = {
      "--simulate", std::to_string(c.reached.size()), "--out", "pictures/here", "fill", "#204060"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ProcessResult result = run(args);
  ASSERT_EQ(result.status, 0) << Said(result);
  for (std::size_t i = 0; i < c.reached.size(); ++i) {
    const std::optional<Picture> shown =
        ReadPicture(path("pictures/here/panel-" + std::to_string(i) + ".png"));
    // A picture file is the evidence that a panel was reached. Comparing for equality catches both
    // mistakes: a chosen panel left out, and a frame sent to a panel that was not chosen. The
    // bool() around reached[i] turns the proxy object of vector<bool> into a plain value.
    ASSERT_EQ(bool(shown), bool(c.reached[i])) << "panel " << i << "\n" << Said(result);
    if (shown) {
      EXPECT_EQ(shown->at(0, 0), (Rgb{0x20, 0x40, 0x60})) << "panel " << i;
    }
  }
}

// Index 255 stands for all panels, as --all does, which is why its case expects both of its two
// panels to be reached. The lambda turns the name field into the test's name, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Choices, PanelChoiceTest,
    ::testing::Values(ChoiceCase{"first_by_default", {}, {true, false, false}},
                      ChoiceCase{"one_by_index", {"--index", "1"}, {false, true, false}},
                      ChoiceCase{"all", {"--all"}, {true, true, true}},
                      ChoiceCase{"all_by_index_255", {"--index", "255"}, {true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Under --all one frame goes to every panel: panels that differ in one of
// width, height and pixel format cannot all take it, and nothing is sent.
struct MixedPanelsCase {
  const char* name;
  // Panels are separated by commas, each as WIDTHxHEIGHT/FORMAT.
  const char* panels;  // as the stand-in library describes them
  bool sent;
};

void PrintTo(const MixedPanelsCase& c, std::ostream* os) { *os << c.name; }

class MixedPanelsTest : public CliTest, public ::testing::WithParamInterface<MixedPanelsCase> {};

TEST_P(MixedPanelsTest, AllTakesOnlyPanelsOfOneFrame) {
  // The scripted library is set up through the environment, so both variables must be set before
  // run starts the tool.
  setenv("TEVLCD_SCRIPT_LOG", path("calls.log").c_str(), 1);
  setenv("TEVLCD_SCRIPT_PANELS", GetParam().panels, 1);
  const ProcessResult result = run({"--library", TEVLCD_SCRIPTED_LIBRARY, "fill", "red", "--all"});
  // Cleared straight after the run and before any check, so that later tests in this process do
  // not inherit the scripted panels or the log.
  unsetenv("TEVLCD_SCRIPT_PANELS");
  unsetenv("TEVLCD_SCRIPT_LOG");
  if (GetParam().sent) {
    EXPECT_EQ(result.status, 0) << Said(result);
    std::ifstream log(path("calls.log"));
    const std::string calls((std::istreambuf_iterator<char>(log)),
                            std::istreambuf_iterator<char>());
    // Two panels are described but exactly one update is expected: a single call serves all
    // panels, and a loop over the panels would log the line twice.
    EXPECT_EQ(calls, "update\n") << Said(result);
  } else {
    EXPECT_EQ(result.status, 1) << Said(result);
    EXPECT_EQ(result.err,
              "tevlcd: the panels differ in size or pixel format; choose one with --index\n")
        << Said(result);
    // With no log there was no update call, so the refusal came before anything was sent, not
    // after the first panel had its frame.
    EXPECT_FALSE(std::filesystem::exists(path("calls.log"))) << Said(result);
  }
}

// Each refused pair differs from the accepted one in a single property, so each comparison is
// tested alone. In format_differs both frames take 320 × 240 × 3 = 230400 bytes, so comparing
// sizes or byte counts would not catch it.
INSTANTIATE_TEST_SUITE_P(
    Panels, MixedPanelsTest,
    ::testing::Values(MixedPanelsCase{"alike", "320x240/RGB888,320x240/RGB888", true},
                      MixedPanelsCase{"width_differs", "320x240/RGB888,480x240/RGB888", false},
                      MixedPanelsCase{"height_differs", "320x240/RGB888,320x480/RGB888", false},
                      MixedPanelsCase{"format_differs", "320x240/RGB888,320x240/BGR888", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  // 2 when the command line itself is wrong, 1 when it is well formed but cannot be carried out.
  // An unknown colour or a missing file counts as the second kind, although it too is typed as an
  // argument.
  int status;
  const char* message;  // a part of what standard error says
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ErrorTest : public CliTest, public ::testing::WithParamInterface<ErrorCase> {};

// Both files are written for all cases, needed or not. With notes.txt present, not_an_image fails
// on the file's content and not on its absence, and small.png lets the option cases fail on the
// option alone.
TEST_P(ErrorTest, ExitsWithStatusAndMessage) {
  const ErrorCase& c = GetParam();
  std::ofstream(path("notes.txt")) << "not a picture\n";
  WritePicture(path("small.png"), Picture(4, 4), "png");
  const ProcessResult result = run(c.args);
  EXPECT_EQ(result.status, c.status) << Said(result);
  EXPECT_NE(result.err.find(c.message), std::string::npos) << Said(result);
  // A failed run must leave no picture behind. This matters most for the trace and capture cases,
  // where the fill itself is valid and only the side output fails.
  EXPECT_FALSE(std::filesystem::exists(path("panel-0.png")));
}

// Mistakes found in the command line, all with status 2. The limits are tried just past their
// edge: 51 panels where 50 is the most, and index 256 where 255 is still taken as all panels.
// Where a message begins with "tevlcd: " and ends in a newline, the whole line is fixed, so
// rewording it in the tool means changing it here.
INSTANTIATE_TEST_SUITE_P(
    Usage, ErrorTest,
    ::testing::Values(
        ErrorCase{"no_verb", {"--simulate", "1"}, 2, "give a verb: count, caps, list"},
        ErrorCase{"unknown_verb", {"--simulate", "1", "frobnicate"}, 2, "frobnicate"},
        ErrorCase{"show_without_image", {"--simulate", "1", "show"}, 2, "IMAGE"},
        ErrorCase{"unknown_fit",
                  {"--simulate", "1", "show", "small.png", "--fit", "squash"},
                  2,
                  "tevlcd: --fit takes contain, cover or stretch, not 'squash'\n"},
        ErrorCase{"odd_rotation",
                  {"--simulate", "1", "show", "small.png", "--rotate", "45"},
                  2,
                  "tevlcd: --rotate takes 0, 90, 180 or 270, not '45'\n"},
        ErrorCase{"too_many_panels",
                  {"--simulate", "51", "count"},
                  2,
                  "tevlcd: --simulate takes a number of panels from 0 to 50, not '51'\n"},
        ErrorCase{"capture_needs_simulation",
                  {"--pcap", "x.pcap", "count"},
                  2,
                  "tevlcd: --pcap works only with --simulate\n"},
        ErrorCase{"trace_full_needs_trace",
                  {"--simulate", "1", "--trace-full", "count"},
                  2,
                  "tevlcd: --trace-full works only with --trace\n"},
        ErrorCase{"index_not_a_number",
                  {"--simulate", "1", "fill", "red", "--index", "abc"},
                  2,
                  "tevlcd: --index takes 0–254 or --all, not 'abc'\n"},
        ErrorCase{"index_too_large",
                  {"--simulate", "1", "fill", "red", "--index", "256"},
                  2,
                  "tevlcd: --index takes 0–254 or --all, not '256'\n"},
        ErrorCase{"index_without_value",
                  {"--simulate", "1", "fill", "red", "--index"},
                  2,
                  "tevlcd: --index needs a value\n"},
        ErrorCase{"unknown_option",
                  {"--simulate", "1", "count", "--frob"},
                  2,
                  "tevlcd: unknown option '--frob'\n"},
        ErrorCase{"argument_no_verb_takes",
                  {"--simulate", "1", "count", "extra"},
                  2,
                  "tevlcd: unexpected argument 'extra'\n"},
        ErrorCase{"all_and_index",
                  {"--simulate", "2", "fill", "red", "--all", "--index", "1"},
                  2,
                  "tevlcd: --index and --all cannot go together\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Well-formed commands that fail when carried out, all with status 1. Index 2 is within the
// option's range, but two panels have only the indexes 0 and 1. A missing folder fails when the
// file is opened, whereas /dev/full opens normally and refuses the data, so the second pair needs
// the tool to check its writes too. Likewise missing_library fails at loading, while
// library_without_exports loads and then lacks a function.
INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorTest,
    ::testing::Values(
        ErrorCase{"missing_image",
                  {"--simulate", "1", "show", "missing.png"},
                  1,
                  "'missing.png' does not exist"},
        ErrorCase{"not_an_image",
                  {"--simulate", "1", "show", "notes.txt"},
                  1,
                  "'notes.txt' is not a picture tevlcd can read (PNG, JPEG, WebP, GIF"},
        ErrorCase{"unknown_colour_name",
                  {"--simulate", "1", "fill", "mauve"},
                  1,
                  "unknown colour 'mauve'"},
        ErrorCase{"short_hex_colour",
                  {"--simulate", "1", "fill", "#12345"},
                  1,
                  "unknown colour '#12345'"},
        ErrorCase{"unknown_background",
                  {"--simulate", "1", "show", "small.png", "--background", "nope"},
                  1,
                  "unknown colour 'nope'"},
        ErrorCase{"index_beyond_panels",
                  {"--simulate", "2", "fill", "red", "--index", "2"},
                  1,
                  "no panel at index 2"},
        ErrorCase{
            "no_panel_at_all", {"--simulate", "0", "pattern", "--all"}, 1, "no panel is attached"},
        ErrorCase{"missing_raw_file",
                  {"--simulate", "1", "raw", "missing.bin"},
                  1,
                  "'missing.bin' does not exist"},
        ErrorCase{"raw_of_a_folder",
                  {"--simulate", "1", "raw", "."},
                  1,
                  "tevlcd: '.' is a folder, not a file\n"},
        ErrorCase{"missing_library",
                  {"--simulate", "1", "--library", "nowhere/lib.so", "count"},
                  1,
                  "cannot load library 'nowhere/lib.so'"},
        ErrorCase{"trace_to_a_missing_folder",
                  {"--simulate", "1", "--trace", "nowhere/t.txt", "fill", "red"},
                  1,
                  "tevlcd: cannot write the trace to 'nowhere/t.txt': No such file "
                  "or directory\n"},
        ErrorCase{"capture_to_a_missing_folder",
                  {"--simulate", "1", "--pcap", "nowhere/x.pcap", "fill", "red"},
                  1,
                  "tevlcd: cannot write the capture to 'nowhere/x.pcap': No such "
                  "file or directory\n"},
        // Opened, and full at the first write.
        ErrorCase{"trace_to_a_full_disk",
                  {"--simulate", "1", "--trace", "/dev/full", "fill", "red"},
                  1,
                  "tevlcd: cannot write the trace to '/dev/full': No space left on "
                  "device\n"},
        ErrorCase{"capture_to_a_full_disk",
                  {"--simulate", "1", "--pcap", "/dev/full", "fill", "red"},
                  1,
                  "tevlcd: cannot write the capture to '/dev/full': No space left "
                  "on device\n"},
        ErrorCase{"list_over_a_library_without_panel_info",
                  {"--library", TEVLCD_SCRIPTED_LIBRARY, "list"},
                  1,
                  "does not export GetPanelInfo"},
        ErrorCase{"library_without_exports",
                  {"--simulate", "1", "--library", TEVSIM_LIBRARY, "count"},
                  1,
                  "does not export CheckNumberOfSupportedDevices"}),
    [](const auto& info) { return std::string(info.param.name); });

// The result depends on the machine: with a panel attached, the count would not be 0 and the fill
// would have somewhere to go.
TEST_F(CliTest, WithoutSimulationTheRealLibraryFindsNoPanelOnThisMachine) {
  // No USB in this machine's kernel: the real backend lists no panel.
  const ProcessResult count = run({"count"});
  // Finding no panel is a valid answer for count, hence status 0, but an error for fill, which has
  // nothing to send to.
  EXPECT_EQ(count.status, 0) << Said(count);
  EXPECT_EQ(count.out, "0\n") << Said(count);
  const ProcessResult fill = run({"fill", "red"});
  EXPECT_EQ(fill.status, 1) << Said(fill);
  EXPECT_NE(fill.err.find("no panel is attached"), std::string::npos) << Said(fill);
}

struct HelpCase {
  const char* name;
  std::vector<std::string> args;
  // Searched for in the raw output, so a phrase of several words must not be broken across two
  // lines of the help.
  const char* mentions;  // something the help must explain
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class HelpTest : public CliTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTest, EveryVerbHasHelp) {
  const ProcessResult result = run(GetParam().args);
  EXPECT_EQ(result.status, 0) << Said(result);
  EXPECT_NE(result.out.find(GetParam().mentions), std::string::npos) << Said(result);
}

// An option's heading in the help is its names, its value and what it needs
// or excludes: words with a dash, values in capitals or with their choices,
// "Needs:" and "Excludes:". Its description must stand apart from it, or
// help2man prints the description as part of the option's name in the man
// page.
bool BelongsToHeading(const std::string& word) {
  if (word[0] == '-' || word == "Needs:" || word == "Excludes:") return true;
  // A list of choices is allowed in lower case, as in contain|cover|stretch.
  if (word.find('|') != std::string::npos) return true;
  // Only the part before an equals sign has to be in capitals, so FIT=contain would pass as FIT.
  // Without an equals sign find returns npos and the whole word is kept.
  const std::string value = word.substr(0, word.find('='));
  // One lower-case letter is enough to mark a word as description: "Turn" fails on its u, while N
  // or 0 passes. The character is taken as unsigned because islower is undefined for negative
  // values.
  return std::none_of(value.begin(), value.end(),
                      [](unsigned char c) { return std::islower(c) != 0; });
}

TEST_P(HelpTest, OptionHeadingsStandApartFromTheirDescriptions) {
  const ProcessResult result = run(GetParam().args);
  std::istringstream lines(result.out);
  int options = 0;
  for (std::string line; std::getline(lines, line);) {
    // Only lines indented by exactly two spaces before a dash are option headings; deeper lines,
    // such as wrapped descriptions, are skipped.
    if (line.rfind("  -", 0) != 0) continue;
    ++options;
    // The heading ends at the first double space after the indent, which is why the search starts
    // at 2. If there is no such gap the whole line counts as heading, so "  --loop Play again"
    // fails at "Play", which is the fault this test looks for.
    std::istringstream heading(line.substr(0, line.find("  ", 2)));
    for (std::string word; heading >> word;) {
      EXPECT_TRUE(BelongsToHeading(word)) << "'" << word << "' in the heading of: " << line;
    }
  }
  // Guards against an empty pass: if the help's layout changed and no line matched, the loop would
  // check nothing.
  EXPECT_GT(options, 0) << Said(result);
}

// Both HelpTest tests run for each of these cases, so a verb added here has its option headings
// checked as well as its text.
INSTANTIATE_TEST_SUITE_P(
    Verbs, HelpTest,
    ::testing::Values(HelpCase{"tool", {"--help"}, "--simulate"},
                      HelpCase{"count", {"count", "--help"}, "number of attached panels"},
                      HelpCase{"caps", {"caps", "--help"}, "capability document"},
                      HelpCase{"list", {"list", "--help"}, "firmware version, device path"},
                      HelpCase{"show", {"show", "--help"}, "--rotate"},
                      HelpCase{"fill", {"fill", "--help"}, "#rrggbb"},
                      HelpCase{"pattern", {"pattern", "--help"}, "corner marker"},
                      HelpCase{"raw", {"raw", "--help"}, "--force"},
                      HelpCase{"play", {"play", "--help"}, "--loop"}),
    [](const auto& info) { return std::string(info.param.name); });

// The version is the header's, alone on standard output, and needs no verb.
TEST_F(CliTest, VersionPrintsTheHeadersVersion) {
  const ProcessResult result = run({"--version"});
  EXPECT_EQ(result.status, 0) << Said(result);
  // The numbers come from the header this test was built with, so tool and test must be built from
  // the same one. Macros of 1, 2 and 3 would require exactly "tevlcd 1.2.3" and a newline.
  EXPECT_EQ(result.out, "tevlcd " + std::to_string(TEVLCD_VERSION_MAJOR) + "." +
                            std::to_string(TEVLCD_VERSION_MINOR) + "." +
                            std::to_string(TEVLCD_VERSION_PATCH) + "\n")
      << Said(result);
  EXPECT_EQ(result.err, "") << Said(result);
}

}  // namespace
}  // namespace tevclitest
