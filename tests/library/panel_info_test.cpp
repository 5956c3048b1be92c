// GetPanelInfo: the capability document's facts, the firmware version and the
// device path of one panel as plain C fields, learnt with one 0x82 exchange.
#include <cstring>
#include <string>

#include "support/world_test.h"
#include "tevlcd.h"

namespace tevtest {
namespace {

using Strings = std::vector<std::string>;

TevlcdPanelInfo EmptyInfo() {
  TevlcdPanelInfo info;
  std::memset(&info, 0, sizeof info);
  info.size = sizeof info;
  return info;
}

class PanelInfoTest : public WorldTest {};

TEST_F(PanelInfoTest, DescribesThePanelWithOneVersionRequest) {
  sim.addPanel();
  sim.addPanel();
  TevlcdPanelInfo info = EmptyInfo();
  ASSERT_EQ(library->GetPanelInfo(1, &info), TEVLCD_OK);

  EXPECT_EQ(info.size, sizeof info);
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 240);
  EXPECT_EQ(info.bytesPerPixel, 3);
  EXPECT_STREQ(info.format, "RGB888");
  EXPECT_STREQ(info.firmware, "1.02");
  const std::wstring& path = sim.panel(1).config.hidPath;
  EXPECT_EQ(std::string(info.path), std::string(path.begin(), path.end()));
  // The model is the capability document's key.
  EXPECT_GT(std::strlen(info.model), 0u);

  // No start-up sequence: the version request is all that reaches the panel.
  EXPECT_EQ(Arrivals(sim.panel(1)), (Strings{"hid:82"}));
  EXPECT_TRUE(Arrivals(sim.panel(0)).empty());
  EXPECT_TRUE(sim.debugMessages().empty());
  EXPECT_TRUE(sim.openHandles().empty());
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().front();
}

TEST_F(PanelInfoTest, RefusesWhatItCannotFillAndWritesNothing) {
  sim.addPanel();
  struct Case {
    std::int32_t index;
    std::uint32_t size;
    std::int32_t expected;
  };
  const std::uint32_t full = sizeof(TevlcdPanelInfo);
  for (const Case& c :
       {Case{-1, full, TEVLCD_ERROR_BAD_ARGUMENT}, Case{50, full, TEVLCD_ERROR_BAD_ARGUMENT},
        Case{TEVLCD_ALL_PANELS, full, TEVLCD_ERROR_BAD_ARGUMENT},
        Case{0, 0, TEVLCD_ERROR_BAD_ARGUMENT}, Case{0, full - 1, TEVLCD_ERROR_BAD_ARGUMENT},
        Case{1, full, TEVLCD_ERROR_NO_SUCH_PANEL}, Case{49, full, TEVLCD_ERROR_NO_SUCH_PANEL}}) {
    TevlcdPanelInfo info;
    std::memset(&info, 0xA5, sizeof info);
    info.size = c.size;
    EXPECT_EQ(library->GetPanelInfo(c.index, &info), c.expected) << c.index << " " << c.size;
    EXPECT_EQ(info.width, int32_t(0xA5A5A5A5)) << c.index << " " << c.size;
  }
  EXPECT_EQ(library->GetPanelInfo(0, nullptr), TEVLCD_ERROR_BAD_ARGUMENT);
  // A larger struct, from a later version of the header, is filled as far as
  // this version knows it; the bytes beyond are the caller's.
  struct Larger {
    TevlcdPanelInfo info;
    std::uint32_t later;
  } larger;
  std::memset(&larger, 0, sizeof larger);
  larger.info.size = sizeof larger;
  larger.later = 77;
  EXPECT_EQ(library->GetPanelInfo(0, &larger.info), TEVLCD_OK);
  EXPECT_EQ(larger.info.width, 320);
  EXPECT_EQ(larger.later, 77u);
}

TEST_F(PanelInfoTest, FirmwareIsPrintableOrEmpty) {
  tevsim::PanelConfig odd;
  tevsim::Report reply = {};
  reply[0] = 0xEC;
  reply[1] = 0x82;
  const char text[] = "v2\x01\xff.5";
  std::memcpy(&reply[3], text, sizeof text - 1);
  odd.replies.push_back({0x82, reply});
  sim.addPanel(odd);
  tevsim::PanelConfig locked;
  locked.hidOpenFails = true;
  sim.addPanel(locked);
  tevsim::PanelConfig silent;
  silent.answers = false;
  sim.addPanel(silent);

  TevlcdPanelInfo info = EmptyInfo();
  ASSERT_EQ(library->GetPanelInfo(0, &info), TEVLCD_OK);
  EXPECT_STREQ(info.firmware, "v2??.5");
  // A panel that does not answer is still described. One whose HID
  // interface may not be opened is not counted, here as by the count.
  info = EmptyInfo();
  ASSERT_EQ(library->GetPanelInfo(1, &info), TEVLCD_OK);
  EXPECT_STREQ(info.firmware, "");
  EXPECT_EQ(info.width, 320);
  const std::wstring& silentPath = sim.panel(2).config.hidPath;
  EXPECT_EQ(std::string(info.path), std::string(silentPath.begin(), silentPath.end()));
  EXPECT_EQ(library->GetPanelInfo(2, &info), TEVLCD_ERROR_NO_SUCH_PANEL);
  EXPECT_TRUE(sim.openHandles().empty());
}

TEST_F(PanelInfoTest, PathIsUtf8CutAfterAWholeCharacter) {
  // U+00E9 takes two bytes in UTF-8, U+20AC three, U+1F600 four.
  const std::wstring stem = L"\\\\?\\hid#vid_0b05&pid_1988#\u00e9\u20ac\U0001F600#";
  tevsim::PanelConfig named;
  named.hidPath = stem;
  sim.addPanel(named);
  tevsim::PanelConfig longName;
  longName.hidPath = std::wstring(TEVLCD_PATH_SIZE - 3, L'x') + L"\u20ac";
  sim.addPanel(longName);

  TevlcdPanelInfo info = EmptyInfo();
  ASSERT_EQ(library->GetPanelInfo(0, &info), TEVLCD_OK);
  EXPECT_EQ(std::string(info.path),
            "\\\\?\\hid#vid_0b05&pid_1988#\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80#");
  ASSERT_EQ(library->GetPanelInfo(1, &info), TEVLCD_OK);
  // The euro sign's three bytes and the NUL do not fit after 509 x's.
  EXPECT_EQ(std::string(info.path), std::string(TEVLCD_PATH_SIZE - 3, 'x'));
}

TEST_F(PanelInfoTest, LeavesAnOpenStreamAlone) {
  sim.addPanel();
  ASSERT_EQ(library->OpenPanelStream(0), TEVLCD_OK);
  TevlcdPanelInfo info = EmptyInfo();
  ASSERT_EQ(library->GetPanelInfo(0, &info), TEVLCD_OK);
  const std::vector<std::uint8_t> frame(320 * 240 * 3, 0x11);
  EXPECT_EQ(library->SendStreamFrame(0, frame.data(), std::int32_t(frame.size())), TEVLCD_OK);
  EXPECT_EQ(Arrivals(sim.panel(0)),
            (Strings{"hid:D0", "hid:51", "hid:7F", "hid:82", "bulk:01:230400", "hid:7F"}));
  EXPECT_EQ(library->ClosePanelStream(0), TEVLCD_OK);
}

}  // namespace
}  // namespace tevtest
