/*
 * Forks a child, sends its output to two files in the work folder and polls until it ends or the
 * time limit passes. Files rather than pipes mean the child can't stall on a full pipe, and the
 * parent can reread the error text at each poll. The result is then filled from the wait status,
 * the resource usage and both files.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace tevtest {

constexpr auto kLongestRun = std::chrono::minutes(2);

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workDir, const ChildControl& control) {
  const std::string outPath = workDir + "/.stdout";
  const std::string errPath = workDir + "/.stderr";
  // The pointers borrow from program and arguments, which outlive the call.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The files are opened before chdir, since a relative workDir would otherwise be resolved
    // twice.
    if (out < 0 || err < 0 || chdir(workDir.c_str()) != 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (control.inChild && !control.inChild()) _exit(125);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio flushing inherited
    // from the test process.
    _exit(127);
  }
  ChildResult result;
  if (pid < 0) return result;

  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + kLongestRun;
  int status = 0;
  rusage usage = {};
  pid_t ended = 0;
  while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0) {
    if (control.signalNow) {
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
      // A callback that keeps returning a signal has it sent again at each poll.
      if (const int signal = control.signalNow(ReadWholeFile(errPath), seconds.count())) {
        kill(pid, signal);
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child. Setting ended to -1 then leaves status at -1 and the peak at 0,
      // while the output written so far is still returned.
      waitpid(pid, &status, 0);
      ended = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (ended == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (ended == pid) result.peakResidentKiB = usage.ru_maxrss;
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  return result;
}

}  // namespace tevtest
