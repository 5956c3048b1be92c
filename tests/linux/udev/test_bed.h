// A umockdev test bed: the world's sysfs and device nodes, udev's view of
// them, and the device side of the nodes the backend opens, which the test
// answers. Runs only under umockdev's preload library (see CMakeLists.txt).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace tevudevtest {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// What a hidraw node's device side does and what it was given. The test
// sets the answers before it drives the backend.
struct HidrawSide {
  int writeResult = -1;  // bytes a write reports; -1: all it was given
  int writeErrno = 0;    // when set, every write fails with it
  int readErrno = 0;     // when set, every read fails with it
  // Answers 0xD0 and 0x82 as the panel's firmware does, with the reply
  // queued for the next read.
  bool answers = false;
  std::uint16_t vendorId = 0x0B05;
  std::uint16_t productId = 0x1988;
  std::deque<Bytes> toRead;  // input reports queued; a read with none finds EAGAIN
  std::vector<Bytes> written;
  std::vector<Clock::time_point> writtenAt;  // when each report was taken
};

// A bulk transfer as the device side of a usbfs node took it.
struct Urb {
  std::uint8_t endpoint;
  unsigned flags;  // USBDEVFS_URB_*
  Bytes bytes;
  Clock::time_point at;  // when it was submitted
};

// The device side of a usbfs node: claims succeed and every bulk OUT
// transfer completes, unless the test says otherwise; what arrived is kept.
struct UsbSide {
  int claimErrno = 0;   // when set, claiming the interface fails with it
  int submitErrno = 0;  // when set, submitting a transfer fails with it
  int urbStatus = 0;    // the status a transfer completes with (-ENODEV, -EPIPE, ...)
  int takesLess = 0;    // a completed transfer is short of its whole by this
  bool holds = false;   // transfers stay under way until they are discarded
  // How long a discarded transfer takes to end; -1: it does not end (until
  // this is set otherwise).
  int discardEndsAfterMs = 0;
  // The kernel has taken the device for unplugged: every request on the node
  // but reaping fails with ENODEV, as usbfs answers then.
  bool detached = false;
  // The next transfer is taken, and the device is detached as it ends.
  bool detachesAtSubmit = false;
  std::vector<Urb> submitted;
  std::vector<unsigned> claimed;  // interface numbers
  std::vector<unsigned> released;
};

class TestBed {
 public:
  TestBed();
  ~TestBed();
  TestBed(const TestBed&) = delete;
  TestBed& operator=(const TestBed&) = delete;

  // Adds umockdev records; a device with an answered node must have its
  // side attached first.
  void Add(const std::string& records);
  void Remove(const std::string& syspath);
  void SetAttribute(const std::string& syspath, const char* name, const char* value);
  void Uevent(const std::string& syspath, const char* action);

  // The node ("/dev/hidraw2", "/dev/bus/usb/001/002") answers as `side` says.
  void Answer(const std::string& node, HidrawSide* side);
  void Answer(const std::string& node, UsbSide* side);

  // The device sides run on umockdev's own thread: read what they kept
  // under this lock.
  std::mutex& lock() { return lock_; }

  // The directory that stands for / to a program under the preload
  // library: its sys/ and dev/.
  std::string root() const;

 private:
  UMockdevTestbed* bed_;
  std::vector<UMockdevIoctlBase*> handlers_;
  std::mutex lock_;
};

}  // namespace tevudevtest
