#include "simulation/simulated_session.h"

#include <algorithm>

#include "platform/sim/sim_world.h"

namespace tevcli {
namespace {

// Puts the events in time order, those of one time in the order they have:
// an insertion sort, which keeps that order and allocates nothing, for the
// few events of a fold, whose stretches of one panel are in order already.
void SortByTime(std::vector<UsbEvent>& events) {
  const auto earlier = [](const UsbEvent& a, const UsbEvent& b) { return a.atMicros < b.atMicros; };
  for (auto next = events.begin(); next != events.end(); ++next) {
    std::rotate(std::upper_bound(events.begin(), next, *next, earlier), next, next + 1);
  }
}

}  // namespace

SimulatedSession::SimulatedSession(int panelCount, RecordSink sink)
    : panelCount_(panelCount),
      sink_(std::move(sink)),
      totals_(panelCount),
      lastFrames_(panelCount),
      found_(panelCount) {
  tevsim::World& world = tevsim::world();
  world.reset();
  world.setLinkModel(true);
  // Panels are listed in the order they were attached, so panel id and
  // device index agree.
  for (int i = 0; i < panelCount; ++i) world.addPanel();
}

SimulatedSession::~SimulatedSession() = default;

std::vector<const std::vector<std::uint8_t>*> SimulatedSession::lastFrames() const {
  std::vector<const std::vector<std::uint8_t>*> frames;
  for (const auto& frame : lastFrames_) frames.push_back(frame ? &*frame : nullptr);
  return frames;
}

std::uint64_t SimulatedSession::virtualMicros() const { return tevsim::world().now(); }

void SimulatedSession::foldRecords() {
  tevsim::World& world = tevsim::world();
  // What the world recorded since it was last cleared, its bytes moved.
  traffic_.clear();
  for (const tevsim::Panel& panel : world.panels()) {
    world.takeRecords(panel.id, received_, sent_);
    for (tevsim::Received& r : received_) {
      const bool bulk = r.channel == tevsim::Received::Channel::Bulk;
      traffic_.push_back({bulk ? UsbEvent::Kind::BulkOut : UsbEvent::Kind::HidOut, panel.id, r.at,
                          bulk ? r.pipeId : kHidOutEndpoint, std::move(r.bytes)});
    }
    for (tevsim::Received& r : sent_) {
      traffic_.push_back(
          {UsbEvent::Kind::HidIn, panel.id, r.at, kHidInEndpoint, std::move(r.bytes)});
    }
  }
  SortByTime(traffic_);
  const std::vector<std::string> messages = world.debugMessages();
  world.clearRecords();
  if (sink_) sink_(messages, traffic_);
  totals_.add(traffic_);
  // The events are in time order: a panel's last bulk transfer in them is
  // its last frame so far. It takes the place of the one kept before, which
  // goes back to the world with the other events' bytes.
  std::fill(found_.begin(), found_.end(), false);
  for (auto event = traffic_.rbegin(); event != traffic_.rend(); ++event) {
    const bool known = event->panel >= 0 && event->panel < panelCount_;
    if (!known || event->kind != UsbEvent::Kind::BulkOut || found_[event->panel]) continue;
    found_[event->panel] = true;
    std::optional<std::vector<std::uint8_t>>& kept = lastFrames_[event->panel];
    if (kept) {
      kept->swap(event->bytes);
    } else {
      kept = std::move(event->bytes);
    }
  }
  for (UsbEvent& event : traffic_) world.recycle(std::move(event.bytes));
  traffic_.clear();
}

std::function<void(std::uint64_t)> AfterEachFrame(SimulatedSession* session) {
  if (session == nullptr) return {};
  return [session](std::uint64_t) { session->foldRecords(); };
}

}  // namespace tevcli
