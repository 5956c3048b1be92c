// The real library on a real kernel USB stack: run inside the test guest,
// against the panel that panel_device plays on the device side of dummy_hcd.
// Each test loads the library afresh, drives it through its exported
// functions only, and checks what the panel recorded.
//
//   real_stack_tests LIBRARY RECORD_DIRECTORY [gtest options]
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "panel_records.h"
#include "standard_error.h"
#include "support/allocation_count.h"
#include "tevlcd.h"

namespace {

using tevlinuxtest::StandardErrorOf;
using tevrealstack::Record;
using Bytes = std::vector<std::uint8_t>;

// Both are set by main before the tests run, and the fixture reads them for every test.
std::string libraryPath;
std::string recordDirectory;

// The zeros matter because records are compared whole: the two bytes 0xEC, 0x82 become a report of
// 65 bytes with 63 zeros after them.
Bytes Report(std::vector<std::uint8_t> head) {
  head.resize(tevrealstack::kReportBytes, 0);
  return head;
}

const Bytes kD0 = Report({0xEC, 0xD0});
const Bytes k51 = Report({0xEC, 0x51, 0x20, 0x12, 0x34});  // echoes the panel's 0x12, 0x34
// The panel gets this one before the first frame after a start-up and again after every frame, so
// a lone frame lies between two of them.
const Bytes k7F = Report({0xEC, 0x7F, 0x03, 0x00, 0x84, 0x03});
const Bytes k82 = Report({0xEC, 0x82});

// Byte i is seed + 7i + (i >> 9), modulo 256. Without the last term all 512-byte packets would be
// alike, for 7 * 512 is a multiple of 256; with it each packet is one higher than the one before.
// For seed 1, byte 0 is 1 and byte 512 is 2, so a lost packet or two swapped neighbours show.
// Frames of different seeds differ in every byte.
Bytes Frame(std::uint8_t seed) {
  Bytes frame(tevrealstack::kFrameBytes);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    frame[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
  }
  return frame;
}

// An expected record: a report, or a frame.
struct Expected {
  // No stamp is kept here: ReadRecords gives the records in stamp order, so the position in the
  // list is what checks the order.
  Record::Kind kind;
  Bytes bytes;
};
Expected Hid(const Bytes& report) { return {Record::Kind::Hid, report}; }
Expected Bulk(const Bytes& frame) { return {Record::Kind::Bulk, frame}; }

std::string Describe(const Record& record) {
  if (record.kind == Record::Kind::Bulk) return "frame of " + std::to_string(record.bytes.size());
  // A short record is shown whole, so that HexOf is never asked for bytes beyond its end.
  const std::size_t shown = record.bytes.size() < 8 ? record.bytes.size() : 8;
  return "report " + tevrealstack::HexOf(record.bytes.data(), shown) + "...";
}

// The condition is tried before the clock is looked at, so it runs at least once, and one that
// comes true during the last sleep still counts. The wait can overrun the limit by a sleep and one
// run of the condition.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A file that cannot be opened gives an empty line, which matches no ID. PanelPresent relies on
// this while devices come and go under it.
std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

bool Exists(const std::string& path) {
  struct stat info = {};
  return stat(path.c_str(), &info) == 0;
}

// A directory that cannot be opened gives an empty list, the same as one with no entries.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(d)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(d);
  }
  return names;
}

// The panel is there for a host: its USB device node, its frame interface
// and a hidraw node of its HID interface.
bool PanelPresent() {
  bool usb = false;
  for (const std::string& name : Entries("/sys/bus/usb/devices")) {
    const std::string device = "/sys/bus/usb/devices/" + name;
    if (FirstLine(device + "/idVendor") != "0b05" || FirstLine(device + "/idProduct") != "1988") {
      continue;
    }
    char node[64];
    // The device nodes have three digits with leading zeros: bus 1, device 5 is
    // /dev/bus/usb/001/005.
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d",
                  std::atoi(FirstLine(device + "/busnum").c_str()),
                  std::atoi(FirstLine(device + "/devnum").c_str()));
    // The interface's directory is named after the device, its configuration and its interface:
    // for device 1-1 it is 1-1:1.1, configuration 1, interface 1.
    usb = Exists(node) && Exists(device + "/" + name + ":1.1");
  }
  for (const std::string& name : Entries("/sys/class/hidraw")) {
    std::ifstream uevent("/sys/class/hidraw/" + name + "/device/uevent");
    for (std::string line; std::getline(uevent, line);) {
      // The bus number 0003 stands for USB, and the IDs are written in eight upper-case digits,
      // unlike the four lower-case ones above. The hidraw node alone is not enough: the answer is
      // still what the USB part found.
      if (line == "HID_ID=0003:00000B05:00001988") return usb;
    }
  }
  return false;
}

void Unplug() {
  // The temporary stream is closed at the end of this statement, so the empty line has reached the
  // kernel before the wait begins.
  std::ofstream(std::string(tevrealstack::kGadgetDirectory) + "/UDC") << "\n";
  // PanelPresent turns false as soon as one of its parts is missing, so this waits for the first
  // of them to go, not for all.
  ASSERT_TRUE(WaitFor([] { return !PanelPresent(); }, 10000)) << "the panel stayed";
}

void Replug() {
  const std::vector<std::string> udcs = Entries("/sys/class/udc");
  // With exactly one UDC, the name written back is sure to be the one panel_device bound the
  // gadget to, and udcs[0] exists.
  ASSERT_EQ(udcs.size(), 1u);
  std::ofstream(std::string(tevrealstack::kGadgetDirectory) + "/UDC") << udcs[0] << "\n";
  ASSERT_TRUE(WaitFor(PanelPresent, 10000)) << "the panel did not come back";
}

class RealStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitFor(PanelPresent, 10000)) << "no panel on the bus";
    // The record file grows over the whole run, so a test counts from here. This is taken before
    // the library is loaded, so that anything loading it might send belongs to this test.
    seen_ = tevrealstack::ReadRecords(recordDirectory).size();
    // The tests expect the start-up sequence anew, so no state of an earlier test's library may
    // carry over. RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a
    // test.
    library_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    // dlsym knows nothing of types: each cast takes the type of its field below, which must agree
    // with the exported function.
    check_ = reinterpret_cast<decltype(check_)>(dlsym(library_, "CheckNumberOfSupportedDevices"));
    capability_ = reinterpret_cast<decltype(capability_)>(dlsym(library_, "GetLCDCapability"));
    update_ = reinterpret_cast<decltype(update_)>(dlsym(library_, "UpdatePanelFromBuffer"));
    openStream_ = reinterpret_cast<decltype(openStream_)>(dlsym(library_, "OpenPanelStream"));
    sendFrame_ = reinterpret_cast<decltype(sendFrame_)>(dlsym(library_, "SendStreamFrame"));
    sendFrames_ = reinterpret_cast<decltype(sendFrames_)>(dlsym(library_, "SendStreamFrames"));
    closeStream_ = reinterpret_cast<decltype(closeStream_)>(dlsym(library_, "ClosePanelStream"));
    panelInfo_ = reinterpret_cast<decltype(panelInfo_)>(dlsym(library_, "GetPanelInfo"));
    ASSERT_TRUE(check_ != nullptr && capability_ != nullptr && update_ != nullptr);
    ASSERT_TRUE(openStream_ != nullptr && sendFrame_ != nullptr && closeStream_ != nullptr);
    ASSERT_TRUE(sendFrames_ != nullptr);
    ASSERT_TRUE(panelInfo_ != nullptr);
  }

  void TearDown() override {
    // googletest runs this even when SetUp failed, so the library may not have been loaded.
    if (library_ != nullptr) dlclose(library_);
  }

  // The call returns nothing, so its outcome shows only on standard error and in what the panel
  // recorded.
  void Update(const Bytes& frame) {
    update_(0, frame.data(), static_cast<std::int32_t>(frame.size()));
  }

  // What the panel has received since the test began (or since the last
  // look), compared record by record; reports must arrive within a moment.
  void ExpectReceived(const std::vector<Expected>& expected) {
    std::vector<Record> records;
    // The result is not looked at: after a timeout the count check below fails and lists what did
    // arrive. Waiting for a count, not for a certain last record, suits a file where a frame's
    // line may follow that of a later report.
    WaitFor(
        [&] {
          records = tevrealstack::ReadRecords(recordDirectory);
          return records.size() >= seen_ + expected.size();
        },
        2000);
    ASSERT_GE(records.size(), seen_);
    const std::vector<Record> fresh(records.begin() + static_cast<std::ptrdiff_t>(seen_),
                                    records.end());
    // Moved on before the checks, so that the next call starts after these records whatever the
    // checks find.
    seen_ = records.size();
    std::string received;
    for (const Record& record : fresh) received += Describe(record) + "\n";
    // An unexpected extra record fails as a missing one does, and stopping here keeps the indexes
    // below within both lists.
    ASSERT_EQ(fresh.size(), expected.size()) << "received:\n" << received;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i) + " of:\n" + received);
      EXPECT_EQ(fresh[i].kind, expected[i].kind);
      // Compared as a plain truth value, so that a mismatch does not print the contents of a
      // 230400-byte frame.
      EXPECT_TRUE(fresh[i].bytes == expected[i].bytes)
          << "got " << fresh[i].bytes.size() << " bytes, wanted " << expected[i].bytes.size();
    }
  }

  void* library_ = nullptr;
  std::int32_t (*check_)() = nullptr;
  void (*capability_)(TiXmlDocument*) = nullptr;
  void (*update_)(std::int32_t, const std::uint8_t*, std::int32_t) = nullptr;
  std::int32_t (*openStream_)(std::int32_t) = nullptr;
  std::int32_t (*sendFrame_)(std::int32_t, const std::uint8_t*, std::int32_t) = nullptr;
  // The type is taken from the declaration in tevlcd.h and follows it; decltype does not evaluate
  // its operand, so this needs no link to the library.
  decltype(&::SendStreamFrames) sendFrames_ = nullptr;
  std::int32_t (*closeStream_)(std::int32_t) = nullptr;
  decltype(&::GetPanelInfo) panelInfo_ = nullptr;
  // How many records of the file earlier tests and earlier ExpectReceived calls have accounted
  // for.
  std::size_t seen_ = 0;
};

TEST_F(RealStackTest, CountsThePanelAndReportsItsVersionAndCapability) {
  std::int32_t count = 0;
  const std::string output = StandardErrorOf([&] { count = check_(); });
  EXPECT_EQ(count, 1);
  // The text is compared to the letter, its spelling included; the version is the one panel_device
  // puts in its 0x82 reply.
  EXPECT_EQ(output, "[DADOZI][dll] FW Verison = LNX-2.07\n");
  ExpectReceived({Hid(k82)});

  TiXmlDocument doc;
  capability_(&doc);
  const TiXmlElement* device = doc.FirstChildElement("root")->FirstChildElement("device");
  ASSERT_NE(device, nullptr);
  EXPECT_STREQ(device->Attribute("key"), "TEV MORVANE II");
  EXPECT_STREQ(device->FirstChildElement("Index")->GetText(), "0");
  EXPECT_STREQ(device->FirstChildElement("format")->GetText(), "RGB888");
  EXPECT_STREQ(device->FirstChildElement("width")->GetText(), "320");
  EXPECT_STREQ(device->FirstChildElement("height")->GetText(), "240");
  EXPECT_EQ(device->NextSiblingElement("device"), nullptr);
}

// The version comes from the panel's own answer, the path is the hidraw node
// that opens it, and the one 0x82 report is all the panel receives.
TEST_F(RealStackTest, DescribesThePanelByItsHidrawNodeAndVersion) {
  TevlcdPanelInfo info = {};
  info.size = sizeof info;
  std::int32_t result = -1;
  const std::string output = StandardErrorOf([&] { result = panelInfo_(0, &info); });
  ASSERT_EQ(result, TEVLCD_OK);
  EXPECT_EQ(output, "");
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 240);
  EXPECT_EQ(info.bytesPerPixel, 3);
  EXPECT_STREQ(info.format, "RGB888");
  EXPECT_STREQ(info.model, "TEV MORVANE II");
  EXPECT_STREQ(info.firmware, "LNX-2.07");
  // Searching backwards from position 0 can only match at the start, so this checks the prefix.
  EXPECT_EQ(std::string(info.path).rfind("/dev/hidraw", 0), 0u) << info.path;
  struct stat node = {};
  EXPECT_EQ(stat(info.path, &node), 0) << info.path;
  EXPECT_TRUE(S_ISCHR(node.st_mode)) << info.path;
  ExpectReceived({Hid(k82)});
  // Panels are numbered from 0, so with one panel 1 is the first index past the end.
  EXPECT_EQ(panelInfo_(1, &info), TEVLCD_ERROR_NO_SUCH_PANEL);
}

TEST_F(RealStackTest, TwoFramesArriveWholeTheStartUpSequenceBeforeTheFirstOnly) {
  const Bytes first = Frame(1);
  const Bytes second = Frame(2);
  const std::string output = StandardErrorOf([&] {
    Update(first);
    Update(second);
  });
  EXPECT_EQ(output, "");
  ExpectReceived({Hid(kD0), Hid(k51), Hid(k7F), Bulk(first), Hid(k7F), Bulk(second), Hid(k7F)});
}

TEST_F(RealStackTest, AnUnplugAndAReplugLeaveTheLibraryWorking) {
  const Bytes before = Frame(3);
  const Bytes during = Frame(4);
  const Bytes after = Frame(5);
  Update(before);
  ExpectReceived({Hid(kD0), Hid(k51), Hid(k7F), Bulk(before), Hid(k7F)});

  Unplug();
  // No record of this frame is expected later, so a library that kept it and sent it after the
  // replug would fail the last check.
  std::string output = StandardErrorOf([&] { Update(during); });
  EXPECT_EQ(output, "[DADOZI][dll] Index Failed\n");
  EXPECT_EQ(check_(), 0);

  Replug();
  output = StandardErrorOf([&] { Update(after); });
  EXPECT_EQ(output, "");
  // A new device: it gets the start-up sequence again.
  ExpectReceived({Hid(kD0), Hid(k51), Hid(k7F), Bulk(after), Hid(k7F)});
}

TEST_F(RealStackTest, APanelRepluggedBetweenCallsGetsTheVeryNextFrameWithItsStartUp) {
  const Bytes before = Frame(6);
  Update(before);
  ExpectReceived({Hid(kD0), Hid(k51), Hid(k7F), Bulk(before), Hid(k7F)});

  // The library still holds the old device's WinUSB file: the update that
  // finds it dead drops it and starts afresh within the same call, on the
  // new device, which gets the start-up sequence before the frame.
  Unplug();
  // No library call is made between the unplug and the replug, so the next update is the first
  // that can notice the change.
  Replug();
  const Bytes next = Frame(7);
  const Bytes after = Frame(8);
  const std::string output = StandardErrorOf([&] { Update(next); });
  EXPECT_EQ(output, "");
  ExpectReceived({Hid(kD0), Hid(k51), Hid(k7F), Bulk(next), Hid(k7F)});
  // The start-up sequence belongs to the new device's first frame only; this one brings just
  // itself and its report.
  Update(after);
  ExpectReceived({Bulk(after), Hid(k7F)});
}

TEST_F(RealStackTest, AStreamOfAHundredFramesArrivesWholeAndInOrder) {
  ASSERT_EQ(openStream_(0), 0);
  // With two records a frame the list ends at 3 + 200 = 203, and the seeds 10 to 109 are all
  // different, so a repeated or swapped frame cannot pass.
  std::vector<Expected> expected = {Hid(kD0), Hid(k51), Hid(k7F)};
  for (int i = 0; i < 100; ++i) {
    const Bytes frame = Frame(static_cast<std::uint8_t>(10 + i));
    const TevlcdStreamFrame batch = {0, frame.data(), static_cast<std::int32_t>(frame.size())};
    std::int32_t result = -1;
    // Every other frame through SendStreamFrames, its transfer started and
    // then waited for.
    if (i % 2 == 0) {
      ASSERT_EQ(sendFrame_(0, frame.data(), static_cast<std::int32_t>(frame.size())), 0) << i;
    } else {
      // The call's own return value and the result it writes for the frame are checked separately.
      ASSERT_EQ(sendFrames_(&batch, 1, &result), 0) << i;
      ASSERT_EQ(result, 0) << i;
    }
    expected.push_back(Bulk(frame));
    expected.push_back(Hid(k7F));
  }
  EXPECT_EQ(closeStream_(0), 0);
  ExpectReceived(expected);
}

// A stream frame allocates nothing of its own on its way to the device: its
// transfer and the record of it are the stream's from its first frame on.
// libusb's Linux backend allocates the URB of each transfer it submits,
// and frees it when the transfer ends; that one is libusb's.
TEST_F(RealStackTest, AStreamFrameAllocatesNoMoreThanLibusbsOwnUrb) {
  constexpr long kLibusbAllocationsPerTransfer = 1;
  if (!tevalloc::CountsAllocations()) GTEST_SKIP() << "built with a sanitizer";
  ASSERT_EQ(openStream_(0), 0);
  const Bytes frame = Frame(21);
  const TevlcdStreamFrame batch = {0, frame.data(), static_cast<std::int32_t>(frame.size())};
  std::int32_t result = -1;
  // One frame by each of the two ways goes out before the count is read, so that what the stream
  // sets up once is not charged to the frames measured.
  ASSERT_EQ(sendFrame_(0, frame.data(), static_cast<std::int32_t>(frame.size())), 0);
  ASSERT_EQ(sendFrames_(&batch, 1, &result), 0);
  constexpr int kFrames = 40;
  const long before = tevalloc::AllocationsSoFar();
  for (int i = 0; i < kFrames; ++i) {
    // Half of them through SendStreamFrames.
    if (i % 2 == 0) {
      ASSERT_EQ(sendFrame_(0, frame.data(), static_cast<std::int32_t>(frame.size())), 0) << i;
    } else {
      ASSERT_EQ(sendFrames_(&batch, 1, &result), 0) << i;
      ASSERT_EQ(result, 0) << i;
    }
  }
  // Read before the stream is closed and the line is printed, so that neither adds to the count.
  const long made = tevalloc::AllocationsSoFar() - before;
  EXPECT_EQ(closeStream_(0), 0);
  std::fprintf(stderr, "real stack: %ld allocations in %d stream frames (%.2f a frame)\n", made,
               kFrames, static_cast<double>(made) / kFrames);
  // For 40 frames the bound is 40 allocations in the whole process, on any thread; fewer pass too.
  EXPECT_LE(made, kFrames * kLibusbAllocationsPerTransfer);
}

TEST_F(RealStackTest, AStreamToAnUnpluggedPanelEndsWithDeviceGone) {
  ASSERT_EQ(openStream_(0), 0);
  const Bytes frame = Frame(9);
  ASSERT_EQ(sendFrame_(0, frame.data(), static_cast<std::int32_t>(frame.size())), 0);
  ExpectReceived({Hid(kD0), Hid(k51), Hid(k7F), Bulk(frame), Hid(k7F)});

  Unplug();
  EXPECT_EQ(sendFrame_(0, frame.data(), static_cast<std::int32_t>(frame.size())),
            3);  // device gone
  // The failed send above has ended the stream, so the same call now gets another answer, and
  // after the replug the stream must be opened again.
  EXPECT_EQ(sendFrame_(0, frame.data(), static_cast<std::int32_t>(frame.size())), 2);  // not open
  Replug();
  ASSERT_EQ(openStream_(0), 0);
  ASSERT_EQ(sendFrame_(0, frame.data(), static_cast<std::int32_t>(frame.size())), 0);
  EXPECT_EQ(closeStream_(0), 0);
  // The two refused sends leave no record, and the reopened stream begins with the start-up
  // sequence.
  ExpectReceived({Hid(kD0), Hid(k51), Hid(k7F), Bulk(frame), Hid(k7F)});
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has taken its own options out of argv by now, so just the program's name and
  // the two paths should be left.
  if (argc != 3) {
    std::fprintf(stderr, "usage: real_stack_tests LIBRARY RECORD_DIRECTORY [gtest options]\n");
    return 2;
  }
  libraryPath = argv[1];
  recordDirectory = argv[2];
  return RUN_ALL_TESTS();
}
