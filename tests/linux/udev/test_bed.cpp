/*
 * Builds a umockdev test bed and plays the device side of hidraw and usbfs nodes for the program
 * under test. Answer ties a node to a side struct that the test owns, through a small binding that
 * GLib passes to the handlers. These run on umockdev's thread, take the bed's lock, read the
 * answers the test has set and store what arrived in the same struct. A usbfs transfer goes from
 * submission to a list of ended ones, by way of a held list if the side holds transfers, and
 * leaves when it is reaped.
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

// Passed to the hidraw handlers as their user data. Neither pointer is owned: the bed lends its
// lock, and the side must outlive the handler that Answer attaches.
struct HidrawBinding {
  TestBed* bed;
  HidrawSide* side;
};

// Besides the borrowed bed and side, this owns one reference to each transfer in its two lists. A
// transfer is in one list at a time, and its reference goes when it is reaped or when the handler
// is destroyed.
struct UsbBinding {
  TestBed* bed;
  UsbSide* side;
  std::vector<UMockdevIoctlData*> held;  // transfers under way
  std::vector<UMockdevIoctlData*> done;  // ended transfers not yet reaped
};

// The interface number that a claim or a release begins with.
unsigned InterfaceNumberOf(UMockdevIoctlData* arg) {
  // Only the first unsigned is fetched from the caller, so the same code serves the plain claim,
  // the release and the larger disconnect-and-claim struct.
  UMockdevIoctlData* number = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
  const unsigned value = *reinterpret_cast<unsigned*>(number->data);
  g_object_unref(number);
  return value;
}

// A failure is passed as result -1 with a positive errno, a success as its result with errno 0.
// Every path through the handlers below calls this exactly once before it returns TRUE, which
// marks the request as handled.
void Complete(UMockdevIoctlClient* client, long result, int error) {
  umockdev_ioctl_client_complete(client, result, error);
}

gboolean OnHidWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* binding = static_cast<HidrawBinding*>(data);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  std::lock_guard<std::mutex> hold(binding->bed->lock());
  HidrawSide& side = *binding->side;
  // A failed write returns before anything is stored, so written holds only the writes that
  // succeeded.
  if (side.writeErrno != 0) {
    Complete(client, -1, side.writeErrno);
    return TRUE;
  }
  side.written.emplace_back(arg->data, arg->data + arg->data_len);
  // The bytes are kept whole whatever count is reported: with 64 bytes given and writeResult 10,
  // the caller sees 10 while written gains all 64. A writeResult of 0 counts as set; only a
  // negative one reports the full length.
  Complete(client, side.writeResult >= 0 ? side.writeResult : arg->data_len, 0);
  return TRUE;
}

gboolean OnHidRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* binding = static_cast<HidrawBinding*>(data);
  std::lock_guard<std::mutex> hold(binding->bed->lock());
  const int error = binding->side->readErrno;
  Complete(client, -1, error != 0 ? error : EAGAIN);
  return TRUE;
}

gboolean OnHidIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* binding = static_cast<HidrawBinding*>(data);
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
    // The kernel struct has signed 16-bit IDs, so 0xC077 is stored as -16265; a reader must cast
    // back to an unsigned 16-bit type before it compares.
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
  switch (umockdev_ioctl_client_get_request(client)) {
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
      UMockdevIoctlData* urbData =
          umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
      auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
      UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
          urbData, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(urb->buffer_length), nullptr);
      binding->side->submitted.push_back(
          Urb{urb->endpoint, urb->flags, Bytes(buffer->data, buffer->data + buffer->data_len)});
      g_object_unref(buffer);
      if (binding->side->holds) {
        binding->held.push_back(urbData);
      } else {
        // The outcome is fixed at submission, but the caller learns it only on reaping; the submit
        // call itself succeeds even when urbStatus is an error. With 512 bytes and takesLess 12,
        // actual_length becomes 500; with a failing status it is 0.
        const int status = binding->side->urbStatus;
        urb->actual_length = status == 0 ? urb->buffer_length - binding->side->takesLess : 0;
        urb->status = status;
        binding->done.push_back(urbData);
      }
      Complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
      if (binding->done.empty()) {
        Complete(client, -1, EAGAIN);
        return TRUE;
      }
      // Ended transfers are handed back oldest first. The caller receives the address of its own
      // urb, and the reference kept since submission is dropped.
      UMockdevIoctlData* urbData = binding->done.front();
      binding->done.erase(binding->done.begin());
      UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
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
        if (urbData->client_addr != address) continue;
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        urb->actual_length = 0;
        urb->status = -ENOENT;  // as the kernel ends a discarded transfer
        // A discarded transfer still has to be reaped, so it moves to the ended list with its
        // reference. The return below leaves the loop before the shifted indexes could matter.
        binding->held.erase(binding->held.begin() + static_cast<std::ptrdiff_t>(i));
        binding->done.push_back(urbData);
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

TestBed::~TestBed() {
  // The destructor body runs before the members are destroyed, so the lock that the handlers use
  // still exists while handlers and bed are let go.
  for (UMockdevIoctlBase* handler : handlers_) g_object_unref(handler);
  g_object_unref(bed_);
}

std::string TestBed::root() const {
  gchar* dir = umockdev_testbed_get_root_dir(bed_);  // the caller's to free
  const std::string root = dir;
  g_free(dir);
  return root;
}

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

void TestBed::Answer(const std::string& node, HidrawSide* side) {
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  auto* binding = new HidrawBinding{this, side};
  g_signal_connect(handler, "handle-write", G_CALLBACK(OnHidWrite), binding);
  g_signal_connect(handler, "handle-read", G_CALLBACK(OnHidRead), binding);
  g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnHidIoctl), binding);
  g_object_set_data_full(G_OBJECT(handler), "binding", binding,
                         [](gpointer data) { delete static_cast<HidrawBinding*>(data); });
  handlers_.push_back(handler);
  EXPECT_TRUE(umockdev_testbed_attach_ioctl(bed_, node.c_str(), handler, nullptr));
}

void TestBed::Answer(const std::string& node, UsbSide* side) {
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  auto* binding = new UsbBinding{this, side, {}, {}};
  g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnUsbIoctl), binding);
  // Transfers that were submitted but never reaped still hold a reference, so both lists are
  // released before the binding goes.
  g_object_set_data_full(G_OBJECT(handler), "binding", binding, [](gpointer data) {
    auto* usb = static_cast<UsbBinding*>(data);
    for (UMockdevIoctlData* urb : usb->held) g_object_unref(urb);
    for (UMockdevIoctlData* urb : usb->done) g_object_unref(urb);
    delete usb;
  });
  handlers_.push_back(handler);
  EXPECT_TRUE(umockdev_testbed_attach_ioctl(bed_, node.c_str(), handler, nullptr));
}

}  // namespace tevudevtest
