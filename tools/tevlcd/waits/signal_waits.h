// The one wait of the verbs that run until stopped (play, dashboard): in
// real time or a virtual one, ended early by SIGINT, SIGTERM and SIGHUP, and
// for the dashboard by news of panels coming and going and by its wake
// sources (a theme's files, sleep and resume).
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "panel/panel_watch.h"
#include "waits/virtual_time.h"
#include "waits/waits.h"
#include "waits/wake_source.h"

struct pollfd;

namespace tevcli {

// SIGTERM, SIGINT and SIGHUP, blocked for the whole process and read from a
// signalfd, so that none is lost between a check and a sleep and nothing
// polls. Make it before any thread starts (the library may start some), so
// that every thread has them blocked. They stay blocked until the process ends.
// Given news of panels, every wait also ends when a panel comes or goes.
class SignalWaits : public Waits {
 public:
  // Waits in real time, or with `virtualTime` in that time: a wait lets it
  // run on to the time due, and still takes a signal that has come.
  explicit SignalWaits(VirtualTime* virtualTime = nullptr);
  ~SignalWaits() override;
  SignalWaits(const SignalWaits&) = delete;
  SignalWaits& operator=(const SignalWaits&) = delete;

  std::uint64_t nowMicros() override;
  Wake waitUntil(std::uint64_t dueMicros) override;
  Wake waitForPanel() override;
  bool hearsPanels() const override { return panels_ != nullptr; }
  bool signalWaiting() override;
  bool isVirtual() const { return virtualTime_ != nullptr; }

  // From now on the waits end with Wake::Panels when `panels` says a panel
  // came or went; one that cannot listen (descriptor -1) is not taken.
  void hearPanels(std::unique_ptr<PanelChanges> panels);
  // From now on the waits also end with what `source` says; kept until its
  // descriptor is -1.
  void hear(std::unique_ptr<WakeSource> source);

  // The descriptor that becomes readable on a signal, for a wait on more.
  int descriptor() const { return fd_; }
  // Reads the signal that made the descriptor readable.
  Wake take();
  // The name of the last stop signal taken: "SIGTERM" or "SIGINT".
  const char* stoppedBy() const { return stoppedBy_; }
  // The number of the last signal taken, stop or reload; 0 before the first.
  int lastSignal() const { return lastSignal_; }

 private:
  // Takes the news of every source ready in `entries` (one a source, in
  // order) up to the first that means a wake, and drops the sources done.
  Wake takeSources(const ::pollfd* entries);

  int fd_ = -1;
  VirtualTime* virtualTime_;
  const char* stoppedBy_ = "";
  int lastSignal_ = 0;
  std::unique_ptr<PanelChanges> panels_;
  std::vector<std::unique_ptr<WakeSource>> sources_;
  std::vector<pollfd> entries_;   // what each wait polls
  std::uint64_t lostMicros_ = 0;  // when news of panels was last lost; 0: never
};

// "SIGINT", "SIGTERM" or "SIGHUP"; null for 0.
const char* SignalSymbol(int signal);

}  // namespace tevcli
