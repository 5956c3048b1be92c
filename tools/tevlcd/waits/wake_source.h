// News beside signals and panels that ends the service's wait: a theme's
// files changed, the machine woke from sleep.
#pragma once

#include "waits/waits.h"

namespace tevcli {

class WakeSource {
 public:
  virtual ~WakeSource() = default;
  // Ready when there is news; -1 once no more can come, and the waits drop it.
  virtual int descriptor() const = 0;
  // What to wait for on the descriptor (poll's events).
  virtual short events() const = 0;
  // Takes what made the descriptor ready, without blocking: the wake it
  // means, or Wake::Due when it means nothing to act on yet.
  virtual Wake take() = 0;
};

}  // namespace tevcli
