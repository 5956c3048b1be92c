#include "dashboard/panel_wait.h"

namespace tevcli {
namespace {

constexpr std::uint64_t kPanelRetryMicros = 1000000;

}  // namespace

Wake WaitForPanel(ServiceSignals& signals) {
  return signals.waitUntil(signals.nowMicros() + kPanelRetryMicros);
}

}  // namespace tevcli
