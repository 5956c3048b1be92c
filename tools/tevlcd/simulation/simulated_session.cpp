#include "simulation/simulated_session.h"

#include <algorithm>

#include "platform/sim/sim_world.h"

namespace tevcli {
namespace {

// What the world recorded since it was last cleared, in time order.
std::vector<UsbEvent> RecordedTraffic() {
  std::vector<UsbEvent> events;
  for (const tevsim::Panel& panel : tevsim::world().panels()) {
    for (const tevsim::Received& r : panel.received) {
      if (r.channel == tevsim::Received::Channel::Bulk) {
        events.push_back({UsbEvent::Kind::BulkOut, panel.id, r.at, r.pipeId, r.bytes});
      } else {
        events.push_back({UsbEvent::Kind::HidOut, panel.id, r.at, kHidOutEndpoint, r.bytes});
      }
    }
    for (const tevsim::Received& r : panel.sent) {
      events.push_back({UsbEvent::Kind::HidIn, panel.id, r.at, kHidInEndpoint, r.bytes});
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const UsbEvent& a, const UsbEvent& b) { return a.atMicros < b.atMicros; });
  return events;
}

}  // namespace

SimulatedSession::SimulatedSession(int panelCount, RecordSink sink)
    : panelCount_(panelCount),
      sink_(std::move(sink)),
      totals_(panelCount),
      lastFrames_(panelCount),
      newFrames_(panelCount, false) {
  tevsim::World& world = tevsim::world();
  world.reset();
  world.setLinkModel(true);
  // Panels are listed in the order they were attached, so panel id and
  // device index agree.
  for (int i = 0; i < panelCount; ++i) world.addPanel();
}

std::vector<const std::vector<std::uint8_t>*> SimulatedSession::lastFrames() const {
  std::vector<const std::vector<std::uint8_t>*> frames;
  for (const auto& frame : lastFrames_) frames.push_back(frame ? &*frame : nullptr);
  return frames;
}

std::uint64_t SimulatedSession::virtualMicros() const { return tevsim::world().now(); }

void SimulatedSession::foldRecords() {
  tevsim::World& world = tevsim::world();
  std::vector<UsbEvent> traffic = RecordedTraffic();
  const std::vector<std::string> messages = world.debugMessages();
  world.clearRecords();
  if (sink_) sink_(messages, traffic);
  totals_.add(traffic);
  // The events are in time order: a panel's last bulk transfer in them is
  // its last frame so far.
  std::vector<bool>& found = newFrames_;
  found.assign(lastFrames_.size(), false);
  for (auto event = traffic.rbegin(); event != traffic.rend(); ++event) {
    const bool known = event->panel >= 0 && event->panel < panelCount_;
    if (!known || event->kind != UsbEvent::Kind::BulkOut || found[event->panel]) continue;
    found[event->panel] = true;
    lastFrames_[event->panel] = std::move(event->bytes);
  }
}

std::function<void(std::uint64_t)> AfterEachFrame(SimulatedSession* session) {
  if (session == nullptr) return {};
  return [session](std::uint64_t) { session->foldRecords(); };
}

}  // namespace tevcli
