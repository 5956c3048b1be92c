/*
 * Sets up the simulated world for a run and reads its records back as events, totals, last frames
 * and messages. The world is global and holds the recent records; the session holds what
 * foldRecords took out of it. The totals, last frames and messages join both parts, whereas
 * traffic() sees the world's records alone.
 */
#include "simulation/simulated_session.h"

#include <algorithm>

#include "platform/sim/sim_world.h"

namespace tevcli {

// Both folded containers get one entry per panel up front, since they are indexed by panel id
// later.
SimulatedSession::SimulatedSession(int panelCount)
    : panelCount_(panelCount), folded_(panelCount), foldedLastFrames_(panelCount) {
  tevsim::World& world = tevsim::world();
  world.reset();
  world.setLinkModel(true);
  // Panels are listed in the order they were attached, so panel id and
  // device index agree.
  for (int i = 0; i < panelCount; ++i) world.addPanel();
}

std::vector<UsbEvent> SimulatedSession::traffic() const {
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
  // The events were gathered panel by panel, received before sent. The stable sort keeps that
  // order for events with the same time.
  std::stable_sort(events.begin(), events.end(),
                   [](const UsbEvent& a, const UsbEvent& b) { return a.atMicros < b.atMicros; });
  return events;
}

TrafficTotals SimulatedSession::totals() const {
  // Works on a copy, so repeated calls do not count the unfolded traffic twice.
  TrafficTotals totals = folded_;
  totals.add(traffic());
  return totals;
}

std::vector<const std::vector<std::uint8_t>*> SimulatedSession::lastFrames() const {
  std::vector<const std::vector<std::uint8_t>*> frames;
  for (const tevsim::Panel& panel : tevsim::world().panels()) {
    const auto& folded = foldedLastFrames_[panel.id];
    // The folded frame is the fallback; a bulk frame still in the world's records is newer and
    // replaces it.
    const std::vector<std::uint8_t>* last = folded ? &*folded : nullptr;
    for (const tevsim::Received& r : panel.received) {
      if (r.channel == tevsim::Received::Channel::Bulk) last = &r.bytes;
    }
    frames.push_back(last);
  }
  return frames;
}

std::vector<std::string> SimulatedSession::debugMessages() const {
  std::vector<std::string> messages = foldedMessages_;
  for (std::string& message : tevsim::world().debugMessages()) {
    messages.push_back(std::move(message));
  }
  return messages;
}

std::uint64_t SimulatedSession::virtualMicros() const { return tevsim::world().now(); }

void SimulatedSession::foldRecords() {
  folded_.add(traffic());
  const std::vector<const std::vector<std::uint8_t>*> last = lastFrames();
  for (std::size_t id = 0; id < last.size(); ++id) {
    std::optional<std::vector<std::uint8_t>>& kept = foldedLastFrames_[id];
    // When a panel got no new frame since the last fold, lastFrames() returns the address of the
    // kept copy itself, and there is nothing to copy.
    const bool alreadyKept = kept && last[id] == &*kept;
    if (last[id] != nullptr && !alreadyKept) kept = *last[id];
  }
  // debugMessages() already starts with the folded messages, so its result replaces them rather
  // than being appended.
  foldedMessages_ = debugMessages();
  // Has to come last: `last` may point into the records emptied here, and the steps above read
  // them.
  tevsim::world().clearRecords();
}

}  // namespace tevcli
