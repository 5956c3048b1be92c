// The Windows test host: loads tevlcd.dll as a host application does and
// checks what it can see of it on a system without a panel. Exits non-zero
// when a check fails. Its debugger output, the library's messages between the
// host's step markers, is compared by the script that runs it.
#include <cstdio>

#include "host_checks.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH-TO-tevlcd.dll\n", argv[0]);
    return 2;
  }
  CheckLog log;
  RunExportedEntryChecks(argv[1], log);
  RunEnumerationChecks(log);
  MarkStep("end");
  std::printf("%d passed, %d failed\n", log.passes(), log.failures());
  return log.failures() == 0 ? 0 : 1;
}
