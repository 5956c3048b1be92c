// What the tool asks of udev: the panels this user may not open, and the
// wait for a panel to come or go.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "panel/panel_access.h"
#include "panel/panel_watch.h"
#include "udev/test_bed.h"
#include "udev/usb_world.h"

namespace {

using namespace tevudevtest;
using std::chrono::milliseconds;

TEST(PanelAccess, NamesOnlyThePanelsOnUsbThatDoNotOpenByNumber) {
  TestBed bed;
  bed.Add(UsbWorld()
              .HidDevice("1-1", 2, 1, 0x046D, 0xC077)  // a mouse, locked
              .Panel({"1-2", 3, 12, true})             // a panel, locked
              .Panel({"1-3", 4, 4, true})              // a panel, open
              .Panel({"1-4", 5, 3, false})             // a panel, locked
              .HidDevice("1-5", 6, 6, 0x0B06, 0x1988)  // the panels' product ID, another vendor
              .VirtualHid(5)                           // the panels' IDs over Bluetooth, locked
              .records());
  const std::vector<std::string> open = {"/dev/hidraw4"};
  const auto mayOpen = [&open](const std::string& node) {
    return std::find(open.begin(), open.end(), node) != open.end();
  };
  EXPECT_EQ(PanelNodesWithoutAccess(mayOpen),
            (std::vector<std::string>{"/dev/hidraw3", "/dev/hidraw12"}));
}

TEST(PanelAccess, NoHidrawNodeMeansNoPanel) {
  TestBed bed;
  bed.Add(UsbWorld().records());
  EXPECT_TRUE(PanelNodesWithoutAccess([](const std::string&) { return false; }).empty());
}

TEST(PanelAccess, MayOpenAsksTheSystem) {
  char path[] = "/tmp/tevlcd-node-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(MayOpen(path));
  std::remove(path);
  EXPECT_FALSE(MayOpen(path));
}

TEST(PanelWatch, WakesForAPanelThatCameOrWentAndForNothingElse) {
  TestBed bed;
  bed.Add(UsbWorld().HidDevice("1-1", 2, 1, 0x046D, 0xC077).Panel({"1-2", 3, 2, true}).records());
  PanelWatch watch;
  ASSERT_TRUE(watch.listening());
  EXPECT_FALSE(watch.WaitForPanelChange(milliseconds(50)));

  const std::string mouse = UsbDevicePath("1-1");
  const std::string panel = UsbDevicePath("1-2");
  const std::string panelNode = panel + "/1-2:1.0/0003:0B05:1988.0002/hidraw/hidraw2";
  struct Case {
    std::string syspath;
    const char* action;
    bool change;
  };
  const Case cases[] = {
      {mouse, "remove", false},
      {mouse + "/1-1:1.0/0003:046D:C077.0001/hidraw/hidraw1", "add", false},
      {panel, "remove", true},
      {panelNode, "add", true},
      {panelNode, "change", false},
      {panel, "add", false},  // its node, not the device, says the panel may be opened
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.syspath + " " + c.action);
    bed.Uevent(c.syspath, c.action);
    EXPECT_EQ(watch.WaitForPanelChange(milliseconds(c.change ? 5000 : 100)), c.change);
  }
}

// The descriptor and the taking of news, for a wait on more than the watch:
// the descriptor becomes readable with an event, taking it says whether it
// was of a panel and never blocks, and one event is taken once.
TEST(PanelWatch, ItsDescriptorWakesAWaitAndTakingTheNewsNeverBlocks) {
  TestBed bed;
  bed.Add(UsbWorld().HidDevice("1-1", 2, 1, 0x046D, 0xC077).Panel({"1-2", 3, 2, true}).records());
  PanelWatch watch;
  ASSERT_GE(watch.descriptor(), 0);
  EXPECT_FALSE(watch.TakePanelChanges()) << "no news yet";
  const auto readable = [&watch](int millis) {
    pollfd entry{watch.descriptor(), POLLIN, 0};
    return poll(&entry, 1, millis) == 1 && (entry.revents & POLLIN) != 0;
  };
  bed.Uevent(UsbDevicePath("1-1"), "remove");
  ASSERT_TRUE(readable(5000));
  EXPECT_FALSE(watch.TakePanelChanges()) << "a mouse went";
  bed.Uevent(UsbDevicePath("1-2"), "remove");
  ASSERT_TRUE(readable(5000));
  EXPECT_TRUE(watch.TakePanelChanges()) << "a panel went";
  EXPECT_FALSE(readable(0)) << "the news was all taken";
  EXPECT_FALSE(watch.TakePanelChanges());
}

}  // namespace
