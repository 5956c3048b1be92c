// The capability document that GetLCDCapability appends to a host's document.
#include <tinyxml.h>

#include <string>

#include "support/world_test.h"

namespace tevtest {
namespace {

using CapabilityTest = WorldTest;

// The document as TinyXML prints it without indentation or line breaks:
// every node, attribute and text shows, and a CDATA section would too.
std::string Compact(const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  printer.SetIndent("");
  printer.SetLineBreak("");
  doc.Accept(&printer);
  return printer.Str();
}

// A declaration belongs to each appended tree, not to the whole document, so two calls on one
// document put two of them in the text.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>";

std::string DeviceElement(int index) {
  return "<device key=\"TEV MORVANE II\"><Index>" + std::to_string(index) +
         "</Index><format>RGB888</format><width>320</width><height>240</height></device>";
}

// The childless case needs its own text because TinyXML prints an element without children as
// "<root />", not as an opening and a closing tag. For 2 panels the indexes inside the root run 0,
// 1.
std::string Tree(int panels) {
  std::string root;
  for (int i = 0; i < panels; ++i) root += DeviceElement(i);
  return kDeclaration + (panels == 0 ? "<root />" : "<root>" + root + "</root>");
}

class CapabilityCounts : public WorldTest, public ::testing::WithParamInterface<int> {};

// The other HID device must add no element and must not shift the indexes. The value 11 reaches
// Index 10, so a two-digit index is printed and must follow 9 in numeric order.
TEST_P(CapabilityCounts, OneDeviceElementPerPanelInIndexOrder) {
  for (int i = 0; i < GetParam(); ++i) sim.addPanel();
  sim.addHidDevice();

  TiXmlDocument doc;
  library->GetLCDCapability(&doc);

  EXPECT_EQ(Compact(doc), Tree(GetParam()));
  EXPECT_EQ(*in().deviceCount, GetParam());
  EXPECT_TRUE(sim.debugMessages().empty());
  EXPECT_TRUE(sim.openHandles().empty());
}

INSTANTIATE_TEST_SUITE_P(Panels, CapabilityCounts, ::testing::Values(0, 1, 3, 11));

TEST_F(CapabilityTest, AppendsAfterWhatTheDocumentHolds) {
  sim.addPanel();
  TiXmlDocument doc;
  doc.Parse("<host><setting>on</setting></host>");
  ASSERT_FALSE(doc.Error());

  library->GetLCDCapability(&doc);

  EXPECT_EQ(Compact(doc), "<host><setting>on</setting></host>" + Tree(1));
}

TEST_F(CapabilityTest, EachCallAppendsATreeOfItsOwnEnumeration) {
  sim.addPanel();
  const int second = sim.addPanel();
  TiXmlDocument doc;

  library->GetLCDCapability(&doc);
  // The unplugging falls between the calls, so the first tree must keep its two devices while the
  // second lists one. The stored count follows the latest call, not the sum.
  sim.unplug(second);
  library->GetLCDCapability(&doc);

  EXPECT_EQ(Compact(doc), Tree(2) + Tree(1));
  EXPECT_EQ(*in().deviceCount, 1);
}

TEST_F(CapabilityTest, TheDocumentOutlivesTheTablesItWasMadeFrom) {
  sim.addPanel();
  TiXmlDocument doc;
  library->GetLCDCapability(&doc);
  // Changes the table row after the call and before printing. The expected text still has the old
  // name, so the elements must hold copies of the strings and not pointers into the table.
  in().capabilities[0].name[0] = 'X';

  EXPECT_EQ(Compact(doc), Tree(1));
}

TEST_F(CapabilityTest, NullDocumentDoesNothing) {
  sim.addPanel();
  library->GetLCDCapability(nullptr);
  // An empty trace means that the null check comes before any platform call, so the attached panel
  // is not even counted.
  EXPECT_TRUE(sim.trace().empty());
  EXPECT_EQ(*in().deviceCount, 0);
}

}  // namespace
}  // namespace tevtest
