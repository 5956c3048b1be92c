// Simulated panels for one run of the tool: the world is emptied, the panels
// are attached and the USB link timing is switched on before the library is
// loaded; afterwards the session reads what the panels received and sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "usb_traffic.h"

namespace tevcli {

class SimulatedSession {
 public:
  explicit SimulatedSession(int panelCount);

  int panelCount() const { return panelCount_; }
  // Every report and transfer of every panel, in time order.
  std::vector<UsbEvent> traffic() const;
  // The bytes of the last frame each panel received, by panel id; null for a
  // panel that received none. Valid until the world is reset.
  std::vector<const std::vector<std::uint8_t>*> lastFrames() const;
  // The library's debug output, message by message.
  std::vector<std::string> debugMessages() const;
  std::uint64_t virtualMicros() const;

 private:
  int panelCount_;
};

}  // namespace tevcli
