// Simulated panels for one run of the tool: the world is emptied, the panels
// are attached and the USB link timing is switched on before the library is
// loaded; afterwards the session reads what the panels received and sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulation/traffic_account.h"
#include "simulation/usb_traffic.h"

namespace tevcli {

class SimulatedSession {
 public:
  explicit SimulatedSession(int panelCount);

  int panelCount() const { return panelCount_; }
  // Every report and transfer of every panel since the last foldRecords, in
  // time order.
  std::vector<UsbEvent> traffic() const;
  // The totals of all the traffic of the run, folded or not.
  TrafficTotals totals() const;
  // The bytes of the last frame each panel received, by panel id; null for a
  // panel that received none. Valid until the world is reset or the records
  // are folded.
  std::vector<const std::vector<std::uint8_t>*> lastFrames() const;
  // The library's debug output, message by message.
  std::vector<std::string> debugMessages() const;
  std::uint64_t virtualMicros() const;

  // For long runs: keeps the totals, each panel's last frame and the debug
  // messages recorded so far, and empties the world's records, so that
  // memory stays bounded. What was folded is gone from traffic().
  void foldRecords();

 private:
  int panelCount_;
  TrafficTotals folded_;
  std::vector<std::optional<std::vector<std::uint8_t>>> foldedLastFrames_;
  std::vector<std::string> foldedMessages_;
};

}  // namespace tevcli
