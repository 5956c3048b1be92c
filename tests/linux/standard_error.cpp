/*
 * Points the standard error descriptor at a scratch file while the given function runs, then
 * restores it and returns the file's text.
 */
#include "standard_error.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "scratch_directory.h"

namespace tevlinuxtest {

std::string StandardErrorOf(const std::function<void()>& run) {
  ScratchDirectory scratch;
  const std::string path = scratch.path() + "/stderr";
  // Text buffered earlier must not end up in the capture.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  FILE* capture = std::fopen(path.c_str(), "w");
  dup2(fileno(capture), STDERR_FILENO);
  run();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(capture);
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

}  // namespace tevlinuxtest
