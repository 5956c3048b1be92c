/*
 * Plays the device end of hidraw and usbfs nodes inside a umockdev test bed, so that a test can
 * script replies and failures and read back what was sent. Attaching a side to a node makes a
 * handler whose signals lead to the callbacks here; they take the bed's lock before touching the
 * side, act on its settings, record what arrived and complete the client. A USB transfer is
 * recorded at submission, then waits among the held or the ended ones until it is discarded or
 * reaped. Since the callbacks and the test share the sides, a test takes the same lock while it
 * reads or changes them.
 */
#include "udev/test_bed.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/hidraw.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tevudevtest {

namespace {

// Both pointers are borrowed: the handler owns this binding, but the bed and the side must outlive
// the handler's last callback.
struct HidrawBinding {
  TestBed* bed;
  HidrawSide* side;
};

// A transfer that has ended or been discarded, not yet reaped.
struct Ended {
  // Carries the reference taken at submission, which is dropped on reaping or when the binding is
  // deleted.
  UMockdevIoctlData* urb;
  bool discarded;
  Clock::time_point at;  // when it ended or was discarded
};

// Owns one reference for each transfer in either list. A transfer is in one list at a time:
// discarding moves it from held to done, and reaping takes it out of done.
struct UsbBinding {
  TestBed* bed;
  UsbSide* side;
  std::vector<UMockdevIoctlData*> held;  // transfers under way
  std::vector<Ended> done;
};

// A discarded transfer ends as long after its discard as the side says.
bool Reapable(const Ended& ended, const UsbSide& side) {
  // A transfer that ended by itself can be reaped at once. For a discarded one a negative delay
  // means never, and a delay of 50 makes it reapable 50 ms after the discard was taken.
  if (!ended.discarded) return true;
  if (side.discardEndsAfterMs < 0) return false;
  return Clock::now() >= ended.at + std::chrono::milliseconds(side.discardEndsAfterMs);
}

// The firmware's reply to `report`, if it answers it: 0xD0 with bytes 6 and
// 7 set, 0x82 with its version text from byte 3.
bool PanelReply(const Bytes& report, Bytes* reply) {
  // The size is tested first so that a report of one byte or none is not read past its end. Other
  // commands, such as 0x51 and 0x7F, get no reply and leave the output untouched.
  if (report.size() < 2 || (report[1] != 0xD0 && report[1] != 0x82)) return false;
  *reply = Bytes(65, 0);
  (*reply)[0] = 0xEC;
  (*reply)[1] = report[1];
  // These two bytes are what the library test expects back at bytes 3 and 4 of the 0x51 report, so
  // they must change together with its expected report.
  if (report[1] == 0xD0) {
    (*reply)[6] = 0x12;
    (*reply)[7] = 0x34;
  } else {
    const char kVersion[] = "UMD-1.00";
    // The terminating null is left out: the eight characters fill bytes 3 to 10, and the zeros
    // after them come from the fill above.
    std::memcpy(reply->data() + 3, kVersion, sizeof kVersion - 1);
  }
  return true;
}

// The interface number that a claim or a release begins with.
unsigned InterfaceNumberOf(UMockdevIoctlData* arg) {
  // The argument is a pointer in the client's memory, so it is followed first. The value is copied
  // out before the reference is dropped, because the data belongs to the resolved object.
  UMockdevIoctlData* number = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
  const unsigned value = *reinterpret_cast<unsigned*>(number->data);
  g_object_unref(number);
  return value;
}

void Complete(UMockdevIoctlClient* client, long result, int error) {
  umockdev_ioctl_client_complete(client, result, error);
}

// Here the argument is the written bytes themselves, with no pointer to follow. Returning TRUE
// tells umockdev that the call was handled, so each path must complete the client before it
// returns.
gboolean OnHidWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* binding = static_cast<HidrawBinding*>(data);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  std::lock_guard<std::mutex> hold(binding->bed->lock());
  HidrawSide& side = *binding->side;
  // A write that is told to fail leaves no record and queues no reply.
  if (side.writeErrno != 0) {
    Complete(client, -1, side.writeErrno);
    return TRUE;
  }
  // The bytes and their time are appended under one hold of the lock, so the same index in both
  // lists means the same write; the pause checks rely on that.
  side.written.emplace_back(arg->data, arg->data + arg->data_len);
  side.writtenAt.push_back(Clock::now());
  Bytes reply;
  // The reply is queued before the write completes, so a read that follows the write finds it.
  if (side.answers && PanelReply(side.written.back(), &reply)) side.toRead.push_back(reply);
  // A negative setting reports the full length. Zero or more is reported as it stands, though the
  // record above still has all the bytes.
  Complete(client, side.writeResult >= 0 ? side.writeResult : arg->data_len, 0);
  return TRUE;
}

gboolean OnHidRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* binding = static_cast<HidrawBinding*>(data);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  std::lock_guard<std::mutex> hold(binding->bed->lock());
  HidrawSide& side = *binding->side;
  // A set error wins over queued reports, which stay queued for later reads. With no error and
  // nothing queued the read ends at once with EAGAIN instead of waiting.
  if (side.readErrno != 0 || side.toRead.empty()) {
    Complete(client, -1, side.readErrno != 0 ? side.readErrno : EAGAIN);
    return TRUE;
  }
  // hidraw hands over one report a read, cut to the reader's buffer.
  Bytes report = std::move(side.toRead.front());
  side.toRead.pop_front();
  // With a 64-byte buffer a 65-byte report loses its last byte for good, as the report has already
  // left the queue.
  if (report.size() > static_cast<std::size_t>(arg->data_len)) report.resize(arg->data_len);
  umockdev_ioctl_data_update(arg, 0, report.data(), static_cast<gint>(report.size()));
  Complete(client, static_cast<long>(report.size()), 0);
  return TRUE;
}

gboolean OnHidIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* binding = static_cast<HidrawBinding*>(data);
  // Only the raw device information is answered; other requests get ENOTTY without a look at the
  // side.
  if (umockdev_ioctl_client_get_request(client) != HIDIOCGRAWINFO) {
    Complete(client, -1, ENOTTY);
    return TRUE;
  }
  UMockdevIoctlData* info = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0,
                                                        sizeof(hidraw_devinfo), nullptr);
  {
    std::lock_guard<std::mutex> hold(binding->bed->lock());
    hidraw_devinfo devinfo = {};
    devinfo.bustype = 3;  // BUS_USB
    // The kernel's structure holds the IDs as signed 16-bit numbers, so an ID of 0x8000 or above
    // is stored as a negative value with the same bits.
    devinfo.vendor = static_cast<__s16>(binding->side->vendorId);
    devinfo.product = static_cast<__s16>(binding->side->productId);
    std::memcpy(info->data, &devinfo, sizeof devinfo);
  }
  Complete(client, 0, 0);
  g_object_unref(info);
  return TRUE;
}

gboolean OnUsbIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* binding = static_cast<UsbBinding*>(data);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  std::lock_guard<std::mutex> hold(binding->bed->lock());
  const gulong request = umockdev_ioctl_client_get_request(client);
  // Reaping is let through after the device has gone, so that transfers which ended before can
  // still be collected. Other requests fail here, before they can record anything.
  if (binding->side->detached && request != USBDEVFS_REAPURB && request != USBDEVFS_REAPURBNDELAY) {
    Complete(client, -1, ENODEV);
    return TRUE;
  }
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
      // Zero-length packets on request, and nothing else of later kernels.
      *reinterpret_cast<std::uint32_t*>(caps->data) = USBDEVFS_CAP_ZERO_PACKET;
      g_object_unref(caps);
      Complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_GETDRIVER:
      Complete(client, -1, ENODATA);  // no kernel driver on the interface
      return TRUE;
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM: {  // both begin with the interface number
      // A refused claim is not added to the list of claimed interfaces.
      if (binding->side->claimErrno != 0) {
        Complete(client, -1, binding->side->claimErrno);
        return TRUE;
      }
      binding->side->claimed.push_back(InterfaceNumberOf(arg));
      Complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_RELEASEINTERFACE:
      binding->side->released.push_back(InterfaceNumberOf(arg));
      Complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_SUBMITURB: {
      if (binding->side->submitErrno != 0) {
        Complete(client, -1, binding->side->submitErrno);
        return TRUE;
      }
      // Two pointers are followed: from the argument to the transfer, then from its buffer field
      // to the payload, whose length the transfer gives.
      UMockdevIoctlData* urbData =
          umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
      auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
      UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
          urbData, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(urb->buffer_length), nullptr);
      // The payload is copied now, so the record does not depend on what the client later does
      // with its buffer. A transfer that then ends in an error is recorded too, which is why the
      // library test empties the record before sending the next frame.
      binding->side->submitted.push_back(Urb{urb->endpoint, urb->flags,
                                             Bytes(buffer->data, buffer->data + buffer->data_len),
                                             Clock::now()});
      g_object_unref(buffer);
      // A held transfer has no result yet and leaves this list only by a discard or with the
      // binding. Its reference is kept, not dropped like the buffer's.
      if (binding->side->holds) {
        binding->held.push_back(urbData);
      } else {
        const int status = binding->side->urbStatus;
        // With a length of 512 and a shortfall of 12, a successful transfer reports 500 bytes; one
        // with an error status reports 0. The client learns of either when it reaps.
        urb->actual_length = status == 0 ? urb->buffer_length - binding->side->takesLess : 0;
        urb->status = status;
        binding->done.push_back(Ended{urbData, false, Clock::now()});
      }
      // This works once: the present submission still succeeds, and the requests after it meet a
      // device that has gone.
      if (binding->side->detachesAtSubmit) {
        binding->side->detachesAtSubmit = false;
        binding->side->detached = true;
      }
      Complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
      // Takes the earliest entry that is ready. A discarded transfer still serving its delay is
      // passed over, so one that ended after it can be reaped first.
      std::size_t i = 0;
      while (i < binding->done.size() && !Reapable(binding->done[i], *binding->side)) ++i;
      if (i == binding->done.size()) {
        // What has ended is still reaped once the device has gone; then ENODEV.
        Complete(client, -1, binding->side->detached ? ENODEV : EAGAIN);
        return TRUE;
      }
      UMockdevIoctlData* urbData = binding->done[i].urb;
      binding->done.erase(binding->done.begin() + static_cast<std::ptrdiff_t>(i));
      UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
      // Gives the client back the address of its own transfer. Our reference is dropped only after
      // this, since the call needs the object.
      umockdev_ioctl_data_set_ptr(pointer, 0, urbData);
      g_object_unref(pointer);
      g_object_unref(urbData);
      Complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_DISCARDURB: {
      // The argument is the transfer's address in the caller's memory.
      gulong address = 0;
      std::memcpy(&address, arg->data, sizeof address);
      for (std::size_t i = 0; i < binding->held.size(); ++i) {
        UMockdevIoctlData* urbData = binding->held[i];
        // The held transfer is recognised by the address it had in the client's memory when it was
        // submitted.
        if (urbData->client_addr != address) continue;
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        urb->actual_length = 0;
        urb->status = -ENOENT;  // as the kernel ends a discarded transfer
        binding->held.erase(binding->held.begin() + static_cast<std::ptrdiff_t>(i));
        // The discard succeeds at once, but the transfer becomes reapable only after the side's
        // delay, counted from this moment. Its reference moves along from the held list.
        binding->done.push_back(Ended{urbData, true, Clock::now()});
        Complete(client, 0, 0);
        return TRUE;
      }
      Complete(client, -1, EINVAL);  // it has ended already
      return TRUE;
    }
    default:  // releases and the like: nothing to say
      Complete(client, 0, 0);
      return TRUE;
  }
}

}  // namespace

TestBed::TestBed() : bed_(umockdev_testbed_new()) {}

// Drops the references that attaching took, handlers before the bed. A binding is deleted when its
// handler's last reference goes.
TestBed::~TestBed() {
  for (UMockdevIoctlBase* handler : handlers_) g_object_unref(handler);
  g_object_unref(bed_);
}

std::string TestBed::root() const {
  gchar* dir = umockdev_testbed_get_root_dir(bed_);  // the caller's to free
  const std::string root = dir;
  g_free(dir);
  return root;
}

// A record that umockdev rejects fails the test without stopping it, and the error text is
// released here.
void TestBed::Add(const std::string& records) {
  GError* error = nullptr;
  EXPECT_TRUE(umockdev_testbed_add_from_string(bed_, records.c_str(), &error))
      << (error != nullptr ? error->message : "");
  if (error != nullptr) g_error_free(error);
}

void TestBed::Remove(const std::string& syspath) {
  umockdev_testbed_remove_device(bed_, syspath.c_str());
}

void TestBed::SetAttribute(const std::string& syspath, const char* name, const char* value) {
  umockdev_testbed_set_attribute(bed_, syspath.c_str(), name, value);
}

void TestBed::Uevent(const std::string& syspath, const char* action) {
  // umockdev sends nothing for a device it does not have: a row of a test
  // would then pass for want of an event.
  EXPECT_EQ(access(syspath.c_str(), F_OK), 0) << syspath << " is not in the test bed";
  umockdev_testbed_uevent(bed_, syspath.c_str(), action);
}

// The side stays the test's own, and the handler is kept until the bed is destroyed. The three
// signals share one binding, so they see the same queue and settings.
void TestBed::Answer(const std::string& node, HidrawSide* side) {
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  auto* binding = new HidrawBinding{this, side};
  g_signal_connect(handler, "handle-write", G_CALLBACK(OnHidWrite), binding);
  g_signal_connect(handler, "handle-read", G_CALLBACK(OnHidRead), binding);
  g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnHidIoctl), binding);
  // Ties the binding's life to the handler, so no callback of a living handler is left with a
  // deleted binding.
  g_object_set_data_full(G_OBJECT(handler), "binding", binding,
                         [](gpointer data) { delete static_cast<HidrawBinding*>(data); });
  handlers_.push_back(handler);
  EXPECT_TRUE(umockdev_testbed_attach_ioctl(bed_, node.c_str(), handler, nullptr));
}

void TestBed::Answer(const std::string& node, UsbSide* side) {
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  auto* binding = new UsbBinding{this, side, {}, {}};
  g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnUsbIoctl), binding);
  g_object_set_data_full(G_OBJECT(handler), "binding", binding, [](gpointer data) {
    auto* usb = static_cast<UsbBinding*>(data);
    // Transfers that were never reaped still carry their references, so both lists are released
    // before the binding goes.
    for (UMockdevIoctlData* urb : usb->held) g_object_unref(urb);
    for (const Ended& ended : usb->done) g_object_unref(ended.urb);
    delete usb;
  });
  handlers_.push_back(handler);
  EXPECT_TRUE(umockdev_testbed_attach_ioctl(bed_, node.c_str(), handler, nullptr));
}

}  // namespace tevudevtest
