// The panel, played on the device side of dummy_hcd: a configfs gadget with
// vendor 0x0B05 and product 0x1988, a HID function with 65-byte reports of
// report ID 0xEC, and a FunctionFS function with one bulk OUT endpoint. It
// answers the 0xD0 and 0x82 reports, unless told to stay silent, and writes
// down every report and every frame it receives (a frame's bytes too, unless
// told to count only), and every reply it sends (panel_records.h).
//
//   panel_device RECORD_DIRECTORY
//
// It serves until it is killed. Unbinding the gadget and binding it again
// (an unplug and a replug) is done by whoever wants it, through the UDC file;
// the device side reopens what the unplug took away.
#include <dirent.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "panel_records.h"

namespace {

using tevrealstack::kFrameBytes;
using tevrealstack::kReportBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kFunctionFsMount = "/dev/ffs-panel";
constexpr const char* kHidNode = "/dev/hidg0";
constexpr std::uint8_t kReportId = 0xEC;

// Vendor-defined page: one input and one output report of 64 bytes after
// report ID 0xEC.
const Bytes kReportDescriptor = {
    0x06, 0x00,      0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,             // Usage (1)
    0xA1, 0x01,             // Collection (Application)
    0x85, kReportId,        //   Report ID (0xEC)
    0x15, 0x00,             //   Logical Minimum (0)
    0x26, 0xFF,      0x00,  //   Logical Maximum (255)
    0x75, 0x08,             //   Report Size (8)
    0x95, 0x40,             //   Report Count (64)
    0x09, 0x01,             //   Usage (1)
    0x81, 0x02,             //   Input (Data, Variable, Absolute)
    0x09, 0x01,             //   Usage (1)
    0x91, 0x02,             //   Output (Data, Variable, Absolute)
    0xC0,                   // End Collection
};

std::string recordDirectory;
int framesRecorded = 0;

// The reports and the frames come on two endpoints, each read by a thread of
// its own. The host sends each transfer only when the one before has ended,
// and on dummy_hcd a transfer ends once the function on the device side has
// taken all of it: the functions take the transfers in the order the host
// sent them. When a read returns says nothing of that order, for either
// thread may run late; so each transfer is stamped at a point that comes
// before the host can send the next one:
// - a report as it is read, while the bulk thread waits for every report
//   the HID function holds to be read before it stamps a frame: the host
//   wrote them before it began the frame;
// - a frame before its last packet is asked for: until then the host's
//   transfer cannot end, nor the next report be sent.
// Stamps are taken under one lock, each later than the one before.
std::mutex recordsLock;               // the stamps, the record files and hidFd
std::condition_variable reportsRead;  // the HID thread has read what it found
std::uint64_t lastStamp = 0;
int hidFd = -1;  // the HID node, while the HID thread has it open

std::uint64_t NowNs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + now.tv_nsec;
}

void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Fail("mkdir " + path);
}

// A stamp later than every one before. Called with recordsLock held.
std::uint64_t Stamp() {
  lastStamp = std::max(NowNs(), lastStamp + 1);
  return lastStamp;
}

// Called with recordsLock held.
void Record(std::uint64_t stamp, const std::string& what,
            const char* name = tevrealstack::kRecordsFile) {
  std::ofstream file(recordDirectory + "/" + name, std::ios::app);
  file << stamp << ' ' << what << '\n';
}

// --- the gadget

void Put32(Bytes* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutInterfaceAndEndpoint(Bytes* out, std::uint16_t maxPacket) {
  const Bytes interface = {9, USB_DT_INTERFACE, 0, 0, 1, USB_CLASS_VENDOR_SPEC, 0, 0, 1};
  // Endpoint 1 OUT as FunctionFS numbers it; the UDC picks the real number.
  const Bytes endpoint = {7,
                          USB_DT_ENDPOINT,
                          USB_DIR_OUT | 1,
                          USB_ENDPOINT_XFER_BULK,
                          static_cast<std::uint8_t>(maxPacket & 0xFF),
                          static_cast<std::uint8_t>(maxPacket >> 8),
                          0};
  out->insert(out->end(), interface.begin(), interface.end());
  out->insert(out->end(), endpoint.begin(), endpoint.end());
}

Bytes FunctionFsDescriptors() {
  Bytes body;
  Put32(&body, 2);  // full-speed descriptors
  Put32(&body, 2);  // high-speed descriptors
  PutInterfaceAndEndpoint(&body, 64);
  PutInterfaceAndEndpoint(&body, 512);
  Bytes all;
  Put32(&all, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
  Put32(&all, static_cast<std::uint32_t>(12 + body.size()));
  Put32(&all, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
  all.insert(all.end(), body.begin(), body.end());
  return all;
}

Bytes FunctionFsStrings() {
  const char kName[] = "panel frames";
  Bytes body = {0x09, 0x04};  // en-US
  body.insert(body.end(), kName, kName + sizeof kName);
  Bytes all;
  Put32(&all, FUNCTIONFS_STRINGS_MAGIC);
  Put32(&all, static_cast<std::uint32_t>(16 + body.size()));
  Put32(&all, 1);
  Put32(&all, 1);
  all.insert(all.end(), body.begin(), body.end());
  return all;
}

std::string FirstUdc() {
  DIR* directory = opendir("/sys/class/udc");
  if (directory == nullptr) Fail("no UDC class");
  std::string name;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.') name = entry->d_name;
  }
  closedir(directory);
  if (name.empty()) throw std::runtime_error("no UDC");
  return name;
}

// The gadget, its two functions and their descriptors, bound to the UDC.
// Returns ep0 of the FunctionFS function, which must stay open.
int SetUpGadget() {
  const std::string g = tevrealstack::kGadgetDirectory;
  MakeDirectory(g);
  WriteText(g + "/idVendor", "0x0b05");
  WriteText(g + "/idProduct", "0x1988");
  WriteText(g + "/bcdUSB", "0x0200");
  WriteText(g + "/bcdDevice", "0x0102");
  MakeDirectory(g + "/strings/0x409");
  WriteText(g + "/strings/0x409/manufacturer", "tevlcd tests");
  WriteText(g + "/strings/0x409/product", "emulated panel");
  WriteText(g + "/strings/0x409/serialnumber", "0001");
  MakeDirectory(g + "/configs/c.1");
  WriteText(g + "/configs/c.1/MaxPower", "100");
  MakeDirectory(g + "/functions/hid.usb0");
  WriteText(g + "/functions/hid.usb0/protocol", "0");
  WriteText(g + "/functions/hid.usb0/subclass", "0");
  WriteText(g + "/functions/hid.usb0/report_length", std::to_string(kReportBytes));
  WriteBytes(g + "/functions/hid.usb0/report_desc", kReportDescriptor);
  MakeDirectory(g + "/functions/ffs.panel");
  // The HID interface is interface 0, the frame interface 1.
  if (symlink((g + "/functions/hid.usb0").c_str(), (g + "/configs/c.1/hid.usb0").c_str()) != 0 ||
      symlink((g + "/functions/ffs.panel").c_str(), (g + "/configs/c.1/ffs.panel").c_str()) != 0) {
    Fail("linking the functions");
  }
  MakeDirectory(kFunctionFsMount);
  if (mount("panel", kFunctionFsMount, "functionfs", 0, nullptr) != 0) Fail("mount functionfs");
  const int ep0 = open((std::string(kFunctionFsMount) + "/ep0").c_str(), O_RDWR);
  if (ep0 < 0) Fail("open ep0");
  // The descriptors go in before the gadget binds: FunctionFS is not ready
  // to bind until it has them.
  const Bytes descriptors = FunctionFsDescriptors();
  const Bytes strings = FunctionFsStrings();
  if (write(ep0, descriptors.data(), descriptors.size()) !=
          static_cast<ssize_t>(descriptors.size()) ||
      write(ep0, strings.data(), strings.size()) != static_cast<ssize_t>(strings.size())) {
    Fail("write FunctionFS descriptors");
  }
  WriteText(g + "/UDC", FirstUdc());
  return ep0;
}

// --- serving

// Answers as the firmware does: 0xD0 with bytes 6 and 7 set, 0x82 with its
// version text from byte 3; nothing else is answered.
bool ReplyTo(const std::uint8_t* report, std::array<std::uint8_t, kReportBytes>* reply) {
  reply->fill(0);
  (*reply)[0] = kReportId;
  (*reply)[1] = report[1];
  if (report[1] == 0xD0) {
    (*reply)[6] = 0x12;
    (*reply)[7] = 0x34;
    return true;
  }
  if (report[1] == 0x82) {
    const char kVersion[] = "LNX-2.07";
    std::memcpy(reply->data() + 3, kVersion, sizeof kVersion - 1);
    return true;
  }
  return false;
}

bool Silenced() {
  struct stat file = {};
  return stat((recordDirectory + "/" + tevrealstack::kSilentFile).c_str(), &file) == 0;
}

bool CountingOnly() {
  struct stat file = {};
  return stat((recordDirectory + "/" + tevrealstack::kCountOnlyFile).c_str(), &file) == 0;
}

bool SameNode(int fd, const char* path) {
  struct stat open = {}, named = {};
  return fstat(fd, &open) == 0 && stat(path, &named) == 0 && open.st_ino == named.st_ino;
}

bool Readable(int fd) {
  pollfd node = {fd, POLLIN, 0};
  return poll(&node, 1, 0) > 0 && (node.revents & POLLIN) != 0;
}

// The HID node goes with an unplug and comes back, a new node, with the
// replug; a file on the old one hears nothing more, so the node is watched.
void ServeHid() {
  int fd = -1;
  for (;;) {
    if (fd < 0) {
      fd = open(kHidNode, O_RDWR);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      std::lock_guard<std::mutex> hold(recordsLock);
      hidFd = fd;
    }
    pollfd node = {fd, POLLIN, 0};
    const int ready = poll(&node, 1, 100);
    std::array<std::uint8_t, kReportBytes> report = {};
    ssize_t got = 0;
    if (ready > 0 && (node.revents & POLLIN) == 0) {
      got = -1;  // the node failed
    } else if (ready > 0) {
      // Read and stamped at once, so that the bulk thread finds a report
      // either still at the HID function or stamped.
      {
        std::lock_guard<std::mutex> hold(recordsLock);
        got = read(fd, report.data(), report.size());
        if (got > 0) {
          Record(Stamp(),
                 "hid " + tevrealstack::HexOf(report.data(), static_cast<std::size_t>(got)));
        }
      }
      reportsRead.notify_all();
    }
    if (got > 0) {
      std::array<std::uint8_t, kReportBytes> reply;
      if (!Silenced() && ReplyTo(report.data(), &reply)) {
        if (write(fd, reply.data(), reply.size()) < 0) {
          std::perror("panel_device: reply");
        } else {
          std::lock_guard<std::mutex> hold(recordsLock);
          Record(Stamp(), "hid " + tevrealstack::HexOf(reply.data(), reply.size()),
                 tevrealstack::kRepliesFile);
        }
      }
    }
    if (ready < 0 || got < 0 || !SameNode(fd, kHidNode)) {
      {
        std::lock_guard<std::mutex> hold(recordsLock);
        hidFd = -1;
      }
      reportsRead.notify_all();
      close(fd);
      fd = -1;
    }
  }
}

// A frame's stamp, once every report the host sent before it is stamped:
// they are all at the HID function by now, for the host waits for each
// report to be taken before it goes on. The wait is bounded so that a HID
// thread stuck on a reply cannot hold the frames up for ever; the order may
// then be wrong, and the tests say so.
std::uint64_t StampFrame() {
  std::unique_lock<std::mutex> hold(recordsLock);
  const bool caughtUp = reportsRead.wait_for(hold, std::chrono::seconds(2),
                                             [] { return hidFd < 0 || !Readable(hidFd); });
  if (!caughtUp) std::fprintf(stderr, "panel_device: a report is still unread at a frame\n");
  return Stamp();
}

// The last packet of a frame, asked for only once the frame is stamped. A
// high-speed packet; at full speed, eight.
constexpr std::size_t kLastPacket = 512;

// One frame per two reads: a frame is a multiple of the packet size and
// comes with no zero-length packet, so only the reads' lengths end it. A
// transfer that ends short of the first read's length is all there is of it;
// it has ended when it is stamped, so only whole frames are ordered against
// the reports that follow them.
void ServeBulk(int fd) {
  Bytes frame(kFrameBytes);
  for (;;) {
    const ssize_t got = read(fd, frame.data(), kFrameBytes - kLastPacket);
    if (got < 0) {
      // Unbound: the endpoint is back once the gadget is bound again.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    const std::uint64_t at = StampFrame();
    // A zero-length packet ends a read with nothing: it is written down as an
    // empty transfer, for no frame may be followed by one.
    std::size_t length = static_cast<std::size_t>(got);
    if (length == kFrameBytes - kLastPacket) {
      // An unplug here leaves the frame short: it is written down as it came.
      const ssize_t rest = read(fd, frame.data() + length, kLastPacket);
      if (rest > 0) length += static_cast<std::size_t>(rest);
    }
    std::string name = "-";
    if (!CountingOnly()) {
      name = "frame-" + std::to_string(++framesRecorded) + ".bin";
      WriteBytes(recordDirectory + "/" + name,
                 Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    // Reports stamped later may be written down before it: the stamps give
    // the order.
    std::lock_guard<std::mutex> hold(recordsLock);
    Record(at, "bulk " + std::to_string(length) + " " + name);
  }
}

// FunctionFS queues its events on ep0; they are read so that the queue
// never stalls the function. No request of the frame interface needs an
// answer.
void ServeEp0(int ep0) {
  std::array<usb_functionfs_event, 4> events;
  for (;;) {
    if (read(ep0, events.data(), sizeof events) < 0 && errno != EINTR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: panel_device RECORD_DIRECTORY\n");
    return 2;
  }
  recordDirectory = argv[1];
  try {
    const int ep0 = SetUpGadget();
    const std::string bulkPath = std::string(kFunctionFsMount) + "/ep1";
    const int bulk = open(bulkPath.c_str(), O_RDONLY);
    if (bulk < 0) Fail("open " + bulkPath);
    std::thread ep0Thread(ServeEp0, ep0);
    std::thread bulkThread(ServeBulk, bulk);
    std::thread hidThread(ServeHid);
    WriteText(recordDirectory + "/" + tevrealstack::kReadyFile, "ready\n");
    hidThread.join();
    bulkThread.join();
    ep0Thread.join();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "panel_device: %s\n", error.what());
    return 1;
  }
  return 0;
}
