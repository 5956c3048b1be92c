// Devices coming and going: their paths, their nodes in the device tree, and
// what becomes of handles and requests when a device is unplugged.
#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "platform/sim/world_impl.h"

namespace tevsim {

// Keeps each simulated device's identity and its coming and going. Paths and instance ids are
// computed from vendor, product and serial alone, so a device that is plugged in again has the
// same paths. plugIn hangs its nodes in the device tree; unplugDevice removes them and ends
// whatever was under way. Both mark the path index stale, and presentDeviceWithPath rebuilds it at
// the next lookup. Open handles are not touched by an unplug: live tells whether one still refers
// to the present plugging of its device.
const GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// generatePaths spells out this GUID and the one above as text at the end of its paths, so the two
// spellings have to be kept in step.
const GUID kWinUsbInterfaceClass = {
    0x6DE38B4B, 0x569D, 0x47F4, {0x83, 0x0E, 0x6E, 0x84, 0xB6, 0x5F, 0x0B, 0x50}};
const GUID kHidSetupClass = {
    0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};
const GUID kUsbDeviceSetupClass = {
    0x88BAE032, 0x5A81, 0x49F0, {0xBC, 0x3D, 0xA4, 0xFF, 0x13, 0x82, 0x16, 0xD6}};

namespace {

// Takes exactly four values; a pattern with fewer placeholders gets a filler 0 that is ignored.
// The text and its NUL must fit in 256 characters.
std::wstring Format(const wchar_t* format, unsigned a, unsigned b, unsigned c, unsigned d) {
  wchar_t text[256];
  std::swprintf(text, sizeof text / sizeof text[0], format, a, b, c, d);
  return text;
}

// The per-device part of the instance ids, as Windows derives it from the
// device's place on the bus; distinct for every serial.
unsigned InstanceHash(std::uint32_t serial) { return 0x1A2B3C4Du + serial * 0x01010101u; }

}  // namespace

bool SameGuid(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::equal(a.Data4, a.Data4 + 8, b.Data4);
}

namespace {

// Device paths are ASCII as a rule; only other characters need the locale.
wchar_t LowerPathCharacter(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c - L'A' + L'a');
  if (c < 0x80) return c;
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

}  // namespace

bool SamePath(const std::wstring& a, const std::wstring& b) {
  // The size test comes first because this form of std::equal reads as many characters of b as a
  // has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return LowerPathCharacter(x) == LowerPathCharacter(y);
         });
}

// Goes from panel id to device index to device. Both steps use at(), so an unknown id throws; a
// negative one becomes a huge index and throws as well.
Device& World::Impl::deviceOfPanel(int panelId) {
  return devices.at(static_cast<std::size_t>(panelDevice.at(static_cast<std::size_t>(panelId))));
}

// A panel gets one HID and one WinUSB path with the same hash. For serial 2 the hash is 0x1A2B3C4D
// + 0x02020202 = 0x1C2D3E4F, so both paths contain 1c2d3e4f. For another device hidPaths must
// already have its final size, since its slots are only overwritten.
void World::Impl::generatePaths(Device& device) {
  const unsigned hash = InstanceHash(device.serial);
  if (device.panelId >= 0) {
    device.hidPaths = {
        Format(L"\\\\?\\hid#vid_%04x&pid_%04x&mi_00#7&%08x&0&%04u"
               L"#{4d1e55b2-f16f-11cf-88cb-001111000030}",
               device.vendorId, device.productId, hash, 0)};
    device.winusbPath = Format(
        L"\\\\?\\usb#vid_%04x&pid_%04x&mi_01#6&%08x&0&%04u"
        L"#{6de38b4b-569d-47f4-830e-6e84b65f0b50}",
        device.vendorId, device.productId, hash, 1);
  } else {
    for (std::wstring& path : device.hidPaths) {
      // The slot's position goes into the last number of the path, 0000 then 0001, which keeps the
      // paths of one device distinct.
      const auto k = static_cast<unsigned>(&path - device.hidPaths.data());
      path = Format(
          L"\\\\?\\hid#vid_%04x&pid_%04x#7&%08x&0&%04u"
          L"#{4d1e55b2-f16f-11cf-88cb-001111000030}",
          device.vendorId, device.productId, hash, k);
    }
  }
}

// Expects a device that is not plugged in: the node numbers are overwritten without erasing the
// old nodes, which would stay in the tree. The panel's own present flag and device.plug are left
// as they are.
void World::Impl::plugIn(Device& device) {
  const unsigned vid = device.vendorId;
  const unsigned pid = device.productId;
  const unsigned hash = InstanceHash(device.serial);
  // Numbers are counted up and not taken again after an unplug, so a DEVINST kept from an earlier
  // plugging finds no node instead of a new one.
  auto node = [this](DEVINST parent, std::wstring id) {
    const DEVINST devInst = ++nextDevInst;
    tree[devInst] = TreeNode{parent, std::move(id)};
    return devInst;
  };
  device.present = true;
  pathIndexStale = true;
  if (device.panelId >= 0) {
    device.usbNode =
        node(kHubNode, Format(L"USB\\VID_%04X&PID_%04X\\TEV%06u", vid, pid, device.serial, 0));
    device.hidNode = node(
        device.usbNode, Format(L"HID\\VID_%04X&PID_%04X&MI_00\\7&%08X&0&%04u", vid, pid, hash, 0));
    device.winusbNode = node(
        device.usbNode, Format(L"USB\\VID_%04X&PID_%04X&MI_01\\6&%08X&0&%04u", vid, pid, hash, 1));
  } else {
    // Such a device has one HID node however many HID paths it has, and gets no WinUSB node.
    device.usbNode = node(
        kHubNode, Format(L"USB\\VID_%04X&PID_%04X\\5&%08X&0&%u", vid, pid, hash, device.serial));
    device.hidNode =
        node(device.usbNode, Format(L"HID\\VID_%04X&PID_%04X\\7&%08X&0&%04u", vid, pid, hash, 0));
  }
}

// A second unplug returns early and changes nothing; an index out of range throws.
void World::Impl::unplugDevice(int deviceIndex) {
  Device& device = devices.at(static_cast<std::size_t>(deviceIndex));
  if (!device.present) return;
  device.present = false;
  pathIndexStale = true;
  for (DEVINST* node : {&device.usbNode, &device.hidNode, &device.winusbNode}) {
    // Erasing a number that is not in the tree does nothing, so a device without a WinUSB node
    // needs no case of its own.
    tree.erase(*node);
    *node = 0;
  }
  if (device.panelId >= 0) panels[static_cast<std::size_t>(device.panelId)].present = false;

  // Reports still on their way are lost; requests under way end with the device.
  scheduled.erase(std::remove_if(scheduled.begin(), scheduled.end(),
                                 [&](const ScheduledReport& r) { return r.device == deviceIndex; }),
                  scheduled.end());
  // Requests already done keep their results. An index, unlike an iterator, stays usable should
  // the list grow while complete runs.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    Request& request = requests[i];
    if (request.device == deviceIndex && !request.done) {
      complete(request, ERROR_DEVICE_NOT_CONNECTED, 0);
    }
  }
}

// Being present is not enough: a handle opened when plug was 1 is dead once the device's plug is
// 2.
bool World::Impl::live(const HandleEntry& entry) const {
  if (entry.device < 0) return false;
  const Device& device = devices[static_cast<std::size_t>(entry.device)];
  return device.present && device.plug == entry.plug;
}

namespace {

std::wstring Lowered(const std::wstring& path) {
  std::wstring lowered(path);
  for (wchar_t& c : lowered) c = LowerPathCharacter(c);
  return lowered;
}

}  // namespace

std::optional<int> World::Impl::presentDeviceWithPath(const std::wstring& path) const {
  if (pathIndexStale) {
    pathIndex.clear();
    for (std::size_t i = 0; i < devices.size(); ++i) {
      const Device& device = devices[i];
      if (!device.present) continue;
      // emplace keeps an existing key, so if two present devices shared a path, the one with the
      // lower index would be found.
      for (const std::wstring& p : device.hidPaths)
        pathIndex.emplace(Lowered(p), static_cast<int>(i));
      if (!device.winusbPath.empty())
        pathIndex.emplace(Lowered(device.winusbPath), static_cast<int>(i));
    }
    pathIndexStale = false;
  }
  const auto found = pathIndex.find(Lowered(path));
  if (found == pathIndex.end()) return std::nullopt;
  return found->second;
}

// Without a scripted order every panel is listed. With one, unknown ids and repeats are dropped
// and panels it omits are left out: for two panels, {1, 5, 1, 0} gives {1, 0}. Presence is not
// checked here.
std::vector<int> World::Impl::winusbListing() const {
  std::vector<int> order;
  if (!winusbOrder) {
    for (const Panel& panel : panels) order.push_back(panel.id);
    return order;
  }
  for (int id : *winusbOrder) {
    const bool known = id >= 0 && static_cast<std::size_t>(id) < panels.size();
    if (known && std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
  }
  return order;
}

}  // namespace tevsim
