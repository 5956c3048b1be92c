#include "sensors/command_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

extern char** environ;

namespace tevcli {
namespace {

using Clock = std::chrono::steady_clock;

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// What the command starts with, beyond its arguments: its standard streams
// and nothing else of the tool's, every signal as a fresh process has it
// (the tool blocks the ones it waits for), a process group of its own.
struct SpawnSetting {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;

  explicit SpawnSetting(int output) {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attributes);
    sigset_t none, every;
    sigemptyset(&none);
    sigfillset(&every);
    sigdelset(&every, SIGKILL);
    sigdelset(&every, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &every);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetting() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetting(const SpawnSetting&) = delete;
  SpawnSetting& operator=(const SpawnSetting&) = delete;
};

std::string Seconds(std::uint64_t micros) {
  std::ostringstream text;
  text << double(micros) / 1e6 << " s";
  return text.str();
}

// True once the command's first process has ended; it is left unreaped, so
// that its process group still stands for killing.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The first processes of the commands now running, each the leader of its
// own process group, until it is reaped.
std::mutex runningLock;
std::set<pid_t> running;

// A command's process that leaves its group (a daemon's setsid) escapes the
// group's kill. The tool takes up every orphan of its commands instead, so
// that what a command leaves behind comes to it and can be ended.
void TakeUpOrphans() {
  static std::once_flag once;
  std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); });
}

// The tool's children, whichever of its threads they came to.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return children;
  while (const dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
    long pid = 0;
    while (list >> pid) children.push_back(pid_t(pid));
  }
  ::closedir(tasks);
  return children;
}

// Kills and reaps the orphans that came to the tool from commands: children
// that are neither a running command's first process nor in its group, nor
// in the tool's own group (a child the tool started otherwise). Called with
// runningLock held.
void EndOrphans() {
  const pid_t own = ::getpgrp();
  for (const pid_t child : Children()) {
    const pid_t group = ::getpgid(child);
    if (running.count(child) != 0 || group < 0 || group == own || running.count(group) != 0) {
      continue;
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& command, std::uint64_t timeoutMicros,
                         int cancel) {
  CommandResult result;
  if (command.empty() || command[0].empty()) {
    result.failure = "no command to run";
    return result;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    result.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
    return result;
  }
  Descriptor output{ends[0]};
  pid_t pid = -1;
  {
    Descriptor input{ends[1]};
    const SpawnSetting setting(input.fd);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    TakeUpOrphans();
    const std::lock_guard<std::mutex> lock(runningLock);
    const int error =
        ::posix_spawnp(&pid, argv[0], &setting.actions, &setting.attributes, argv.data(), environ);
    if (error == 0) running.insert(pid);
    if (error != 0) {
      result.failure = "cannot run '" + command[0] + "': " + std::strerror(error);
      return result;
    }
  }
  // Heard when the first process ends; without pidfds, asked every 10 ms.
  Descriptor ending{int(::syscall(SYS_pidfd_open, pid, 0))};
  const auto deadline = Clock::now() + std::chrono::microseconds(timeoutMicros);
  bool closed = false, ended = false, timedOut = false, flooded = false, cancelled = false;
  char buffer[4096];
  while (!(closed && ended)) {
    if (!ended && Ended(pid)) {
      ended = true;
      // What it left running would hold the output open until the timeout.
      ::kill(-pid, SIGKILL);
      const std::lock_guard<std::mutex> lock(runningLock);
      EndOrphans();
      continue;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd waits[3];
    nfds_t n = 0;
    if (!closed) waits[n++] = {output.fd, POLLIN, 0};
    if (!ended && ending.fd >= 0) waits[n++] = {ending.fd, POLLIN, 0};
    const nfds_t cancelAt = n;
    if (cancel >= 0) waits[n++] = {cancel, POLLIN, 0};
    int wait = int(std::min<long long>(left, 60000));
    if (!ended && ending.fd < 0) wait = std::min(wait, 10);
    if (::poll(waits, n, wait) < 0 && errno != EINTR) {
      result.failure = std::string("cannot wait for it: ") + std::strerror(errno);
      timedOut = true;
      break;
    }
    if (cancel >= 0 && waits[cancelAt].revents != 0) {
      cancelled = true;
      break;
    }
    if (closed || waits[0].revents == 0) continue;
    const ssize_t got = ::read(output.fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      closed = true;
      continue;
    }
    const std::size_t room = kLongestCommandOutput - result.output.size();
    result.output.append(buffer, std::min<std::size_t>(room, std::size_t(got)));
    if (std::size_t(got) > room) {
      flooded = true;
      break;
    }
  }
  // Whatever is left of it goes, its children with it; then it is reaped.
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    const std::lock_guard<std::mutex> lock(runningLock);
    running.erase(pid);
    EndOrphans();
  }
  if (cancelled) {
    result.cancelled = true;
    result.failure = "was stopped";
  } else if (flooded) {
    result.failure = "printed more than " + std::to_string(kLongestCommandOutput / 1024) + " KiB";
  } else if (timedOut) {
    if (result.failure.empty()) result.failure = "did not finish within " + Seconds(timeoutMicros);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    result.failure = "exited with status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    result.failure = std::string("was ended by ") + strsignal(WTERMSIG(status));
  } else {
    result.ok = true;
  }
  return result;
}

}  // namespace tevcli
