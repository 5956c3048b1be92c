// The start-up sequence, the firmware-version query and the 0x7F report, as
// the panel receives them.
#include <cstring>
#include <string>

#include "support/world_test.h"

namespace tevtest {
namespace {

using tevsim::Received;
using Bytes = std::vector<std::uint8_t>;

class HidChannelTest : public WorldTest {
 protected:
  // Registers the panels and returns record 0, ready for the channel.
  DeviceRecord* Registered() {
    *in().deviceCount = in().enumerateSupportedDevices();
    // Relies on the count stored just before. It makes the records but opens no channel, so the
    // hidHandle of the returned record is still INVALID_HANDLE_VALUE.
    in().ensureRegistered(0);
    EXPECT_FALSE(in().deviceRecords->empty());
    // The check above does not end the function, because the fatal kind of GoogleTest check needs
    // a void function. An empty list therefore has to be handled here, and the caller gets null.
    // The record belongs to the library's list and must not be deleted by a test.
    return in().deviceRecords->empty() ? nullptr : in().deviceRecords->front();
  }

  // initHidChannel leaves its handle open in the record, so a test that calls it has to close it.
  // Resetting the field keeps the record from holding a closed handle, and makes a second call
  // harmless.
  void CloseRecordHandle(DeviceRecord* record) {
    if (IsValidHandle(record->hidHandle)) CloseHandle(record->hidHandle);
    record->hidHandle = INVALID_HANDLE_VALUE;
  }

  // Keeps the HID reports alone, as bytes in order of arrival, so that a whole sequence can be
  // compared in one check.
  std::vector<Bytes> ReportsOf(int panel) {
    std::vector<Bytes> reports;
    for (const Received& r : sim.panel(panel).hidReports()) reports.push_back(r.bytes);
    return reports;
  }

  // The start of a scenario, after the enumeration's pause.
  tevsim::Micros start = 0;
};

// The fill goes in first and the listed positions are written over it, so bytes not listed hold
// the fill value.
tevsim::Report Reply(std::initializer_list<std::pair<int, std::uint8_t>> bytes,
                     std::uint8_t fill = 0) {
  tevsim::Report reply;
  reply.fill(fill);
  for (const auto& [at, value] : bytes) reply[at] = value;
  return reply;
}

const Bytes k7F = Report(0x7F, {0x03, 0x00, 0x84, 0x03});

TEST_F(HidChannelTest, StartUpSequenceEchoesTheReplyAndKeepsItsPauses) {
  tevsim::PanelConfig config;
  config.replyDelay = 3 * kMs;
  sim.addPanel(config);
  DeviceRecord* record = Registered();
  // Read after the registration, so that the enumeration's pause does not count towards the times
  // below.
  const tevsim::Micros begin = sim.now();

  in().initHidChannel(0);

  EXPECT_EQ(ReportsOf(0),
            (std::vector<Bytes>{Report(0xD0), Report(0x51, {0x20, 0x12, 0x34}), k7F}));
  const auto received = sim.panel(0).hidReports();
  ASSERT_EQ(received.size(), 3u);
  // The reply arrives 3 ms after 0xD0; 0x51 goes out 100 ms after it, 0x7F 100 ms after that.
  EXPECT_EQ(received[0].at, begin);
  // The pause runs from the arrival of the reply and not from the sending of 0xD0: 3 + 100 = 103
  // ms after the start for 0x51, and 203 ms for 0x7F.
  EXPECT_EQ(received[1].at, begin + 3 * kMs + 100 * kMs);
  EXPECT_EQ(received[2].at, received[1].at + 100 * kMs);
  EXPECT_EQ(sim.now(), received[2].at);  // no pause after the last report

  // The handle stays open in the record; nothing else does.
  ASSERT_TRUE(IsValidHandle(record->hidHandle));
  ASSERT_EQ(sim.openHandles().size(), 1u);
  EXPECT_EQ(sim.openHandles()[0].kind, "hid");
  // Has to come before the misuse check, so that closing the handle is covered by it too.
  CloseRecordHandle(record);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
  EXPECT_TRUE(sim.debugMessages().empty());
  EXPECT_EQ(sim.hangs(), 0);
}

TEST_F(HidChannelTest, OnlyBytesSixAndSevenOfTheReplyReachTheEcho) {
  tevsim::PanelConfig config;
  // The fill 0xAA makes a wrong offset visible: a byte taken from another filled position would
  // arrive as 0xAA instead of 0x56 or 0x78.
  config.replies = {{0xD0, Reply({{0, 0x00}, {6, 0x56}, {7, 0x78}}, 0xAA)}};
  sim.addPanel(config);
  DeviceRecord* record = Registered();

  in().initHidChannel(0);

  ASSERT_EQ(ReportsOf(0).size(), 3u);
  // The 0x20 is the same as with the default reply, so it is a fixed part of the report; only the
  // two bytes after it come from the panel.
  EXPECT_EQ(ReportsOf(0)[1], Report(0x51, {0x20, 0x56, 0x78}));
  EXPECT_EQ(ReportsOf(0)[2], k7F);
  CloseRecordHandle(record);
}

struct VersionCase {
  const char* name;
  tevsim::Report reply;
  std::string expected;
};

class FirmwareVersion : public HidChannelTest, public ::testing::WithParamInterface<VersionCase> {};

// The query is run alone on a handle opened by the test. It must send 0x82 and nothing else, add
// no pause, and leave closing the handle to the caller.
TEST_P(FirmwareVersion, IsReplyBytesThreeToEighteenUpToTheFirstZero) {
  tevsim::PanelConfig config;
  config.replies = {{0x82, GetParam().reply}};
  sim.addPanel(config);
  const HANDLE handle = in().openHidHandle(Registered()->devicePath);

  // Sixteen characters and the terminator, the longest version a reply can give.
  char text[17];
  // Filled with a non-zero value so that the terminator at index 16 must come from the query and
  // not from a buffer that happened to hold zeros.
  std::memset(text, 0x55, sizeof text);
  in().queryFirmwareVersion(handle, text);
  CloseHandle(handle);

  EXPECT_EQ(std::string(text), GetParam().expected);
  EXPECT_EQ(text[16], '\0');
  EXPECT_EQ(ReportsOf(0), std::vector<Bytes>{Report(0x82)});
  EXPECT_TRUE(TimesOf("Sleep").size() == 1u);  // only the enumeration's
}

// The sixteen-character reply has letters just outside the range: 'y' in byte 2 and 'Q' in byte 19
// must not appear. In the last case the zero in byte 3 ends the text at once, so the '9's behind
// it are ignored.
INSTANTIATE_TEST_SUITE_P(
    Replies, FirmwareVersion,
    ::testing::Values(VersionCase{"FourCharacters", Reply({{3, '1'}, {4, '.'}, {5, '0'}, {6, '2'}}),
                                  "1.02"},
                      VersionCase{"SixteenCharacters",
                                  Reply({{0, 0x01}, {1, 'x'},  {2, 'y'},  {3, 'A'},  {4, 'B'},
                                         {5, 'C'},  {6, 'D'},  {7, 'E'},  {8, 'F'},  {9, 'G'},
                                         {10, 'H'}, {11, 'I'}, {12, 'J'}, {13, 'K'}, {14, 'L'},
                                         {15, 'M'}, {16, 'N'}, {17, 'O'}, {18, 'P'}, {19, 'Q'}}),
                                  "ABCDEFGHIJKLMNOP"},
                      VersionCase{"ZeroInByteThree", Reply({{3, 0}, {4, '9'}, {5, '9'}}), ""}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST_F(HidChannelTest, UnopenedHandleSendsNothingButKeepsThePauses) {
  tevsim::PanelConfig config;
  config.hidPath = L"\\\\?\\hid#locked";
  config.hidOpenFails = true;
  sim.addPanel(config);
  // The enumeration's own open fails too, so register the path by hand.
  in().deviceRecords->push_back(new DeviceRecord{config.hidPath, INVALID_HANDLE_VALUE});
  const tevsim::Micros begin = sim.now();

  in().initHidChannel(0);
  EXPECT_EQ(in().deviceRecords->front()->hidHandle, INVALID_HANDLE_VALUE);
  // Both pauses of 100 ms remain, but there is no 1000 ms wait for a reply, because without a
  // handle no request was sent.
  EXPECT_EQ(sim.now() - begin, 200 * kMs);

  // Old text in the buffer shows that the query clears it even when it can ask nothing; otherwise
  // a caller would print the previous content as the version.
  char text[17] = "stale";
  in().queryFirmwareVersion(INVALID_HANDLE_VALUE, text);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(sim.panel(0).received.empty());
  EXPECT_TRUE(sim.traceOf("WriteFile").empty());
  EXPECT_TRUE(sim.traceOf("ReadFile").empty());
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
}

TEST_F(HidChannelTest, SilentPanelCostsOneBoundedWaitAndEchoesZeros) {
  tevsim::PanelConfig config;
  config.answers = false;
  sim.addPanel(config);
  DeviceRecord* record = Registered();
  const tevsim::Micros begin = sim.now();

  in().initHidChannel(0);

  // A missing reply counts as zeros in the echo. The sequence is not cut short: 0x51 and 0x7F
  // still go out.
  EXPECT_EQ(ReportsOf(0),
            (std::vector<Bytes>{Report(0xD0), Report(0x51, {0x20, 0x00, 0x00}), k7F}));
  // One wait of 1000 ms for the reply to 0xD0 and the two pauses. The reports 0x51 and 0x7F wait
  // for no reply, or this would be longer.
  EXPECT_EQ(sim.now() - begin, 1000 * kMs + 200 * kMs);
  EXPECT_EQ(sim.hangs(), 0);
  // The abandoned read was cancelled and finished before its buffer went away.
  EXPECT_EQ(sim.traceOf("CancelIoEx").size(), 1u);
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();

  char text[17] = "stale";
  // The handle is still usable after the cancelled read, and a query that times out on it gives an
  // empty text, the same result as with no handle.
  in().queryFirmwareVersion(record->hidHandle, text);
  EXPECT_STREQ(text, "");
  CloseRecordHandle(record);
  EXPECT_TRUE(sim.openHandles().empty());
}

TEST_F(HidChannelTest, FailedTransfersAreNotReportedAndTheSequenceGoesOn) {
  sim.addPanel();
  DeviceRecord* record = Registered();
  // The first read is the reply to 0xD0. The writes are 0xD0, 0x51 and 0x7F, so the third one in
  // the next line is the last report.
  sim.addFault({"ReadFile", 1, tevsim::FaultKind::Error, ERROR_GEN_FAILURE, {}});
  sim.addFault({"WriteFile", 3, tevsim::FaultKind::Error, ERROR_GEN_FAILURE, {}});

  in().initHidChannel(0);

  // The 0xD0 reply was lost: the echo is 0; the third write (0x7F) failed.
  EXPECT_EQ(ReportsOf(0), (std::vector<Bytes>{Report(0xD0), Report(0x51, {0x20, 0x00, 0x00})}));
  EXPECT_TRUE(sim.debugMessages().empty());
  CloseRecordHandle(record);

  sim.clearFaults();
  in().initHidChannel(0);
  CloseRecordHandle(record);
  // Two reports arrived in the first run and all three in the second, so 2 + 3 = 5: an earlier
  // failure does not shorten a later sequence.
  EXPECT_EQ(ReportsOf(0).size(), 5u);
}

TEST_F(HidChannelTest, Report7FIsTheSameWhereverItIsSent) {
  sim.addPanel();
  const HANDLE handle = in().openHidHandle(Registered()->devicePath);
  const tevsim::Micros begin = sim.now();
  // Sent outside the start-up sequence and with a null second argument, the report has the same
  // bytes, and the clock shows that it adds no pause of its own.
  in().sendReport7F(handle, nullptr);
  CloseHandle(handle);
  EXPECT_EQ(ReportsOf(0), std::vector<Bytes>{k7F});
  EXPECT_EQ(sim.now(), begin);
}

}  // namespace
}  // namespace tevtest
