// What a panel does with the reports it takes: it answers some commands with
// an input report of its own.
#include <algorithm>
#include <cstring>

#include "platform/sim/world_impl.h"

namespace tevsim {

namespace {

constexpr std::uint8_t kReportId = 0xEC;

// The answers of a panel with no scripted reply for a command.
std::optional<Report> DefaultReply(std::uint8_t command) {
  Report reply{};
  reply[0] = kReportId;
  reply[1] = command;
  switch (command) {
    case 0xD0:
      reply[6] = 0x12;
      reply[7] = 0x34;
      return reply;
    case 0x82:
      std::memcpy(&reply[3], "1.02", 4);
      return reply;
    default:
      return std::nullopt;
  }
}

}  // namespace

void World::Impl::panelTookReport(int deviceIndex, const std::vector<std::uint8_t>& report) {
  const Device& device = devices[static_cast<std::size_t>(deviceIndex)];
  const PanelConfig& config = panels[static_cast<std::size_t>(device.panelId)].config;
  if (!config.answers || report.size() < 2) return;
  const std::uint8_t command = report[1];

  const auto scripted =
      std::find_if(config.replies.begin(), config.replies.end(),
                   [command](const auto& reply) { return reply.first == command; });
  const std::optional<Report> reply = scripted != config.replies.end()
                                          ? std::optional<Report>(scripted->second)
                                          : DefaultReply(command);
  if (!reply) return;
  const Micros at = now + config.replyDelay + transferTime(RequestKind::HidWrite, kReportLength);
  scheduled.push_back(ScheduledReport{++sequence, at, deviceIndex, device.plug, *reply});
}

void World::Impl::deliver(const ScheduledReport& report) {
  const Device& device = devices[static_cast<std::size_t>(report.device)];
  if (!device.present || device.plug != report.plug) return;
  if (device.panelId >= 0) {
    panels[static_cast<std::size_t>(device.panelId)].sent.push_back(
        Received{Received::Channel::HidReport, now, 0,
                 std::vector<std::uint8_t>(report.report.begin(), report.report.end())});
  }
  // Like a HID driver, each open handle keeps its own queue of input reports;
  // a report that arrives while no handle is open is lost.
  for (const std::uintptr_t value : openHandleValues) {
    HandleEntry& entry = handles.at(value);
    if (entry.kind == HandleKind::HidFile && entry.device == report.device &&
        entry.plug == report.plug) {
      entry.input.push_back(report.report);
    }
  }
  satisfyReads();
}

}  // namespace tevsim
