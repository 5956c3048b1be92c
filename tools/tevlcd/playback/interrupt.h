// Ctrl-C during a long run: while a CatchInterrupt lives, SIGINT sets a flag
// instead of ending the process, so that the run can end cleanly.
#pragma once

namespace tevcli {

class CatchInterrupt {
 public:
  CatchInterrupt();   // clears the flag and installs the handler
  ~CatchInterrupt();  // puts back the handler that was there before
  CatchInterrupt(const CatchInterrupt&) = delete;
  CatchInterrupt& operator=(const CatchInterrupt&) = delete;

  static bool interrupted();
};

}  // namespace tevcli
