// The real library over a device world that umockdev makes: one panel whose
// hidraw node and usbfs node the test plays, driven through the exported
// functions only. What the kernel stack alone can show stays with the
// real-stack tests; here the device sides say when each report and frame
// came, and fail as the test tells them.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "standard_error.h"
#include "tevlcd.h"
#include "udev/test_bed.h"
#include "udev/usb_world.h"

namespace {

using namespace tevudevtest;
using tevlinuxtest::StandardErrorOf;

Bytes Report(Bytes head) {
  head.resize(65, 0);
  return head;
}

const Bytes kD0 = Report({0xEC, 0xD0});
const Bytes k51 = Report({0xEC, 0x51, 0x20, 0x12, 0x34});  // echoes the panel's 0x12, 0x34
const Bytes k7F = Report({0xEC, 0x7F, 0x03, 0x00, 0x84, 0x03});

Bytes Frame(std::uint8_t seed) {
  Bytes frame(320 * 240 * 3);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    frame[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
  }
  return frame;
}

class UdevLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hid_.answers = true;
    bed_.Answer("/dev/hidraw0", &hid_);
    bed_.Answer("/dev/bus/usb/001/002", &usb_);
    bed_.Add(UsbWorld().Panel({"1-2", 2, 0, true}).records());
    library_ = dlopen(TEVLCD_LINUX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    update_ = reinterpret_cast<decltype(update_)>(dlsym(library_, "UpdatePanelFromBuffer"));
    openStream_ = reinterpret_cast<decltype(openStream_)>(dlsym(library_, "OpenPanelStream"));
    sendFrame_ = reinterpret_cast<decltype(sendFrame_)>(dlsym(library_, "SendStreamFrame"));
    ASSERT_TRUE(update_ != nullptr && openStream_ != nullptr && sendFrame_ != nullptr);
  }

  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
  }

  std::int32_t Send(const Bytes& frame) {
    return sendFrame_(0, frame.data(), static_cast<std::int32_t>(frame.size()));
  }

  // The bulk transfers since the last look, as one run of bytes: libusb
  // cuts a frame into several where usbfs takes no larger ones.
  Bytes TakeBulk() {
    std::lock_guard<std::mutex> hold(bed_.lock());
    Bytes bytes;
    for (const Urb& urb : usb_.submitted)
      bytes.insert(bytes.end(), urb.bytes.begin(), urb.bytes.end());
    usb_.submitted.clear();
    return bytes;
  }

  TestBed bed_;
  HidrawSide hid_;
  UsbSide usb_;
  void* library_ = nullptr;
  void (*update_)(std::int32_t, const std::uint8_t*, std::int32_t) = nullptr;
  std::int32_t (*openStream_)(std::int32_t) = nullptr;
  std::int32_t (*sendFrame_)(std::int32_t, const std::uint8_t*, std::int32_t) = nullptr;
};

// The panel needs its 0xD0, 0x51 and 0x7F 100 ms apart, on the clock of
// the device side; the frame follows the sequence, and its 0x7F the frame.
TEST_F(UdevLibraryTest, TheStartUpSequenceKeepsItsPauses) {
  const Bytes frame = Frame(1);
  const std::string output =
      StandardErrorOf([&] { update_(0, frame.data(), static_cast<std::int32_t>(frame.size())); });
  EXPECT_EQ(output, "");
  std::lock_guard<std::mutex> hold(bed_.lock());
  ASSERT_EQ(hid_.written, (std::vector<Bytes>{kD0, k51, k7F, k7F}));
  ASSERT_FALSE(usb_.submitted.empty());
  const auto apart = [&](std::size_t i) {
    return std::chrono::duration_cast<std::chrono::microseconds>(hid_.writtenAt[i + 1] -
                                                                 hid_.writtenAt[i])
        .count();
  };
  EXPECT_GE(apart(0), 100000) << "0xD0 to 0x51, in microseconds";
  EXPECT_GE(apart(1), 100000) << "0x51 to 0x7F, in microseconds";
  EXPECT_GT(usb_.submitted.front().at, hid_.writtenAt[2]);
  EXPECT_GT(hid_.writtenAt[3], usb_.submitted.back().at);
}

// A frame that fails leaves the stream in the state its result names: a
// frame the panel refused leaves it open for the next one; a panel that is
// leaving, seen in whichever way, ends it.
TEST_F(UdevLibraryTest, AStreamWhoseFrameFailsIsOpenOrClosedAsItsResultSays) {
  struct Case {
    const char* name;
    const char* configuration;  // the active one, as it reads when the frame starts
    int urbStatus;
    bool detached;
    std::int32_t result;
    std::int32_t next;  // the next frame's result, once the side takes frames again
  };
  // The panel that leaves comes last: it does not come back.
  const Case cases[] = {
      {"the panel refuses the frame", "1", -EPIPE, false, TEVLCD_ERROR_TRANSFER_FAILED, TEVLCD_OK},
      {"the panel leaves as the frame starts", "", 0, true, TEVLCD_ERROR_DEVICE_GONE,
       TEVLCD_ERROR_NOT_OPEN},
  };
  const Bytes frame = Frame(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(openStream_(0), TEVLCD_OK);
    ASSERT_EQ(Send(frame), TEVLCD_OK);
    TakeBulk();
    bed_.SetAttribute(UsbDevicePath("1-2"), "bConfigurationValue", c.configuration);
    {
      std::lock_guard<std::mutex> hold(bed_.lock());
      usb_.urbStatus = c.urbStatus;
      usb_.detached = c.detached;
    }
    EXPECT_EQ(Send(frame), c.result);
    {
      std::lock_guard<std::mutex> hold(bed_.lock());
      usb_.urbStatus = 0;
    }
    TakeBulk();
    EXPECT_EQ(Send(frame), c.next);
    if (c.next == TEVLCD_OK) {
      EXPECT_EQ(TakeBulk(), frame);
    }
  }
}

}  // namespace
