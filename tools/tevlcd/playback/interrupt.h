// Ctrl-C, and the signals that systemd and kill send, during a long run:
// while a CatchInterrupt lives, SIGINT, SIGTERM and SIGHUP set a flag instead
// of ending the process, so that the run can end cleanly (streams closed,
// summary printed).
#pragma once

namespace tevcli {

class CatchInterrupt {
 public:
  CatchInterrupt();   // clears the flag and installs the handlers
  ~CatchInterrupt();  // puts back the handlers that were there before
  CatchInterrupt(const CatchInterrupt&) = delete;
  CatchInterrupt& operator=(const CatchInterrupt&) = delete;

  static bool interrupted();
  // The first signal caught, as a person would name it: "Ctrl-C", "SIGTERM",
  // "SIGHUP"; and by its symbol: "SIGINT", "SIGTERM", "SIGHUP". Null when
  // none was caught.
  static const char* signalName();
  static const char* signalSymbol();
};

}  // namespace tevcli
