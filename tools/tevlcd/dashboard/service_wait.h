// How the dashboard waits: for its next frame, and for its panel to come
// back. A real run waits in real time and wakes for SIGTERM, SIGINT and
// SIGHUP; tests wait in the simulated world's virtual time.
#pragma once

#include <cstdint>
#include <memory>

#include "panel/panel_watch.h"

namespace tevcli {

enum class Wake {
  Due,     // the time came (or the panel may be back)
  Stop,    // SIGTERM or SIGINT: end cleanly
  Reload,  // SIGHUP: read the theme again
  Panels,  // a panel came or went: open the streams anew
};

class DashboardWaits {
 public:
  virtual ~DashboardWaits() = default;
  virtual std::uint64_t nowMicros() = 0;
  // A signal already waiting is taken even when `dueMicros` has passed: a
  // dashboard whose frames run late still stops.
  virtual Wake waitUntil(std::uint64_t dueMicros) = 0;
  // Returns when the panel may be back, or after a stop or reload.
  virtual Wake waitForPanel() = 0;
  // True when the waits end with Wake::Panels as panels come and go; the
  // dashboard then need not look for them itself.
  virtual bool hearsPanels() const { return false; }
  // True when a stop or a reload waits to be taken: the frame being drawn is
  // given up for it, and the next wait takes it.
  virtual bool signalWaiting() { return false; }
};

// SIGTERM, SIGINT and SIGHUP, blocked for the whole process and read from a
// signalfd, so that none is lost between a check and a sleep and nothing
// polls. Make it before any thread starts (the library may start some), so
// that every thread has them blocked. They stay blocked until the process ends.
// Given news of panels, every wait also ends when a panel comes or goes.
class ServiceSignals : public DashboardWaits {
 public:
  ServiceSignals();
  ~ServiceSignals() override;
  ServiceSignals(const ServiceSignals&) = delete;
  ServiceSignals& operator=(const ServiceSignals&) = delete;

  std::uint64_t nowMicros() override;
  Wake waitUntil(std::uint64_t dueMicros) override;
  Wake waitForPanel() override;
  bool hearsPanels() const override { return panels_ != nullptr; }
  bool signalWaiting() override;

  // From now on the waits end with Wake::Panels when `panels` says a panel
  // came or went; one that cannot listen (descriptor -1) is not taken.
  void hearPanels(std::unique_ptr<PanelChanges> panels);

  // The descriptor that becomes readable on a signal, for a wait on more.
  int descriptor() const { return fd_; }
  // Reads the signal that made the descriptor readable.
  Wake take();
  // The name of the last stop signal taken: "SIGTERM" or "SIGINT".
  const char* stoppedBy() const { return stoppedBy_; }

 private:
  int fd_ = -1;
  const char* stoppedBy_ = "";
  std::unique_ptr<PanelChanges> panels_;
  std::uint64_t lostMicros_ = 0;  // when news of panels was last lost; 0: never
};

}  // namespace tevcli
