#include "fuzzed_world.h"

#include <algorithm>
#include <array>

namespace tevfuzz {
namespace {

constexpr int kTableSize = 50;

// Characters a firmware version may hold: digits and dots as it should, and
// what a terminal or a format string would take for something else.
constexpr std::array<std::uint8_t, 16> kVersionBytes = {
    '1', '.', '0', '2', '\n', '\r', '\0', '%', 's', 0x1B, 0x7F, 0xFF, ' ', 'A', '\t', 0x80};

// Reply delays around the HID transfer limit of one second.
constexpr std::array<tevsim::Micros, 8> kReplyDelays = {0,      0,       200,     5000,
                                                        300000, 1000000, 1000001, 1500000};

tevsim::PanelConfig FuzzedPanel(FuzzedDataProvider& in) {
  tevsim::PanelConfig config;
  const auto shape = in.ConsumeIntegral<std::uint8_t>();
  config.answers = (shape & 0x07) != 0;
  config.hidOpenFails = (shape & 0x78) == 0;
  const std::uint8_t pipes[] = {0x01, 0x01, 0x02, 0x81};
  config.pipeId = pipes[shape >> 6];
  const auto timing = in.ConsumeIntegral<std::uint8_t>();
  config.replyDelay = kReplyDelays[timing & 0x07];
  if ((timing & 0x08) != 0) {
    tevsim::Report version{};
    version[0] = 0xEC;
    version[1] = 0x82;
    for (std::size_t b = 3; b < 3 + 16; ++b) version[b] = in.PickValueInArray(kVersionBytes);
    config.replies.push_back({0x82, version});
  }
  return config;
}

}  // namespace

FuzzedWorld BuildWorld(FuzzedDataProvider& in, tevsim::World& world) {
  FuzzedWorld built;
  // Mostly a few panels; one world in four holds about as many as the tables
  // or more, so that the panels past the last entry are there too.
  const int panels = in.ConsumeIntegralInRange(0, 3) == 0 ? in.ConsumeIntegralInRange(45, 60)
                                                          : in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < panels; ++i) world.addPanel(FuzzedPanel(in));
  const int others = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < others; ++i) {
    tevsim::HidDeviceConfig config;
    config.vendorId =
        in.ConsumeBool() ? tevsim::kPanelVendorId : in.ConsumeIntegral<std::uint16_t>();
    config.productId =
        in.ConsumeBool() ? tevsim::kPanelProductId : in.ConsumeIntegral<std::uint16_t>();
    config.heldExclusively = in.ConsumeIntegralInRange(0, 3) == 0;
    config.attributesFail = in.ConsumeIntegralInRange(0, 3) == 0;
    config.detailQueryFails = in.ConsumeIntegralInRange(0, 3) == 0;
    world.addHidDevice(config);
    built.others.push_back(config);
  }
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    for (int i = 0; i < panels; ++i)
      built.winusbListing.push_back(in.ConsumeIntegralInRange(0, panels));
    built.winusbListingSet = true;
    world.setWinUsbOrder(built.winusbListing);
  }
  world.setLinkModel(in.ConsumeBool());
  return built;
}

std::string DescribeWorld(const tevsim::World& world, const FuzzedWorld& built) {
  std::string text = "world:";
  for (const tevsim::Panel& panel : world.panels()) {
    text += " panel " + std::to_string(panel.id) + " (pipe " + std::to_string(panel.config.pipeId) +
            (panel.config.answers ? "" : ", silent") +
            (panel.config.hidOpenFails ? ", no HID" : "") + ", delay " +
            std::to_string(panel.config.replyDelay) + ")";
  }
  for (const tevsim::HidDeviceConfig& other : built.others) {
    text += " device " + std::to_string(other.vendorId) + ":" + std::to_string(other.productId) +
            (other.heldExclusively ? " held" : "") + (other.attributesFail ? " no-ids" : "") +
            (other.detailQueryFails ? " no-path" : "");
  }
  if (built.winusbListingSet) {
    text += "; WinUSB listing";
    for (int id : built.winusbListing) text += " " + std::to_string(id);
  }
  return text;
}

namespace {

bool Counted(const tevsim::HidDeviceConfig& other) {
  return other.vendorId == tevsim::kPanelVendorId && other.productId == tevsim::kPanelProductId &&
         !other.heldExclusively && !other.attributesFail && !other.detailQueryFails;
}

}  // namespace

bool OthersCount(const FuzzedWorld& built) {
  return std::any_of(built.others.begin(), built.others.end(), Counted);
}

std::vector<int> ExpectedIndices(const tevsim::World& world, const FuzzedWorld& built) {
  std::vector<int> indices;
  // The HID interfaces are searched in the order the devices were added:
  // the panels first, then the other devices.
  for (const tevsim::Panel& panel : world.panels()) {
    if (panel.present && !panel.config.hidOpenFails) indices.push_back(panel.id);
  }
  for (const tevsim::HidDeviceConfig& other : built.others) {
    if (Counted(other)) {
      // A device made without paths has one interface.
      const std::size_t interfaces = other.paths.empty() ? 1 : other.paths.size();
      for (std::size_t k = 0; k < interfaces; ++k) indices.push_back(-1);
    }
  }
  if (indices.size() > kTableSize) indices.resize(kTableSize);
  return indices;
}

bool TakesFrames(const tevsim::World& world, const FuzzedWorld& built, int panelId) {
  if ((world.panels().at(static_cast<std::size_t>(panelId)).config.pipeId & 0x80) != 0)
    return false;
  return !built.winusbListingSet ||
         std::find(built.winusbListing.begin(), built.winusbListing.end(), panelId) !=
             built.winusbListing.end();
}

}  // namespace tevfuzz
