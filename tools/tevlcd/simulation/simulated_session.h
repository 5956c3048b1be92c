// Simulated panels for one run of the tool: the world is emptied, the panels
// are attached and the USB link timing is switched on before the library is
// loaded; as the run goes the session hands on what the panels received and
// sent, and keeps only the totals and each panel's last frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "simulation/traffic_account.h"
#include "simulation/usb_traffic.h"

namespace tevsim {
struct Received;
}

namespace tevcli {

// Takes one stretch of a run's records: the library's debug output, message
// by message, and every report and transfer of every panel, in time order.
using RecordSink = std::function<void(const std::vector<std::string>& debugMessages,
                                      const std::vector<UsbEvent>& traffic)>;

class SimulatedSession {
 public:
  SimulatedSession(int panelCount, RecordSink sink);
  ~SimulatedSession();
  SimulatedSession(const SimulatedSession&) = delete;
  SimulatedSession& operator=(const SimulatedSession&) = delete;

  int panelCount() const { return panelCount_; }
  // Hands the records made since the last fold to the sink, adds them to the
  // totals, keeps each panel's last frame, and empties the world's records,
  // so that memory stays bounded however long the run. Called after every
  // frame and once at the end of the run. The frames' bytes are handed on
  // and back without a copy, and a fold of as many records as the one
  // before allocates nothing.
  void foldRecords();

  // Of what has been folded.
  const TrafficTotals& totals() const { return totals_; }
  // The bytes of the last frame each panel received, by panel id; null for a
  // panel that received none. Valid until the next fold.
  std::vector<const std::vector<std::uint8_t>*> lastFrames() const;
  std::uint64_t virtualMicros() const;
  // The panels, by id, whose last frame came in the last fold.
  const std::vector<bool>& newFrames() const { return found_; }

 private:
  int panelCount_;
  RecordSink sink_;
  TrafficTotals totals_;
  std::vector<std::optional<std::vector<std::uint8_t>>> lastFrames_;
  // Kept from fold to fold for their room.
  std::vector<tevsim::Received> received_;
  std::vector<tevsim::Received> sent_;
  std::vector<UsbEvent> traffic_;
  std::vector<bool> found_;  // by panel id: its last frame is found in this fold
};

// What a run calls after each frame it sends. With a session, each frame's
// records are folded as soon as it has gone out, so that a run of any length
// on simulated panels keeps no more than the totals and one frame's records;
// without one (real panels), nothing.
std::function<void(std::uint64_t framesSent)> AfterEachFrame(SimulatedSession* session);

}  // namespace tevcli
