/*
 * Turns inotify events on folders into one wake after a quiet time, with the inotify descriptor
 * and a timer both behind the epoll descriptor that callers poll. follow() sets which names count
 * in which folder. take() drains the events, which starts the timer again on a match, then reads
 * the timer. A change by itself therefore gives Wake::Due, and Wake::ThemeChanged comes from a
 * later take(), once the timer has run out.
 */
#include "waits/file_watch.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "floor/tool_error.h"

namespace tevcli {
namespace {

namespace fs = std::filesystem;

// What a save looks like in a folder: written in place, renamed over,
// removed and written anew.
constexpr std::uint32_t kChanges =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

FileWatch::FileWatch() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  quiet_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  epoll_event in = {};
  in.events = EPOLLIN;
  const bool made = epoll_ >= 0 && notify_ >= 0 && quiet_ >= 0 &&
                    epoll_ctl(epoll_, EPOLL_CTL_ADD, notify_, &in) == 0 &&
                    epoll_ctl(epoll_, EPOLL_CTL_ADD, quiet_, &in) == 0;
  if (!made) {
    // The text is built before release(), since close() may overwrite errno.
    const std::string reason = Reason("cannot watch the theme's files");
    release();
    throw ToolError(reason);
  }
}

FileWatch::~FileWatch() { release(); }

void FileWatch::release() {
  for (const int fd : {epoll_, notify_, quiet_}) {
    if (fd >= 0) close(fd);
  }
  epoll_ = notify_ = quiet_ = -1;
}

std::vector<std::string> FileWatch::follow(const std::vector<std::string>& files) {
  // Events still queued from a removed watch find no entry in names_, so readChanges() passes over
  // them.
  for (const auto& [watch, names] : names_) inotify_rm_watch(notify_, watch);
  names_.clear();
  std::vector<fs::path> paths;
  for (const std::string& file : files) {
    paths.push_back(fs::absolute(file).lexically_normal());
    std::error_code error;
    const fs::path target = fs::canonical(file, error);
    // canonical() fails for a file that does not exist yet; its plain path is still watched, so
    // its creation is seen.
    if (!error && target != paths.back()) paths.push_back(target);
  }
  std::vector<std::string> refused;
  for (const fs::path& path : paths) {
    const std::string folder = path.parent_path().string();
    const int watch = inotify_add_watch(notify_, folder.c_str(), kChanges | IN_ONLYDIR);
    if (watch < 0) {
      refused.push_back(folder + ": " + std::strerror(errno));
      continue;
    }
    // A folder already watched gives the same watch again.
    names_[watch].insert(path.filename().string());
  }
  return refused;
}

short FileWatch::events() const { return POLLIN; }

// A change to one of the files (or news lost, which may have been of one)
// starts the quiet time again.
void FileWatch::readChanges() {
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  bool changed = false;
  for (;;) {
    const ssize_t got = read(notify_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        changed = true;
        continue;
      }
      const auto names = names_.find(event->wd);
      // Events about the folder itself, and the IN_IGNORED a removed watch leaves, carry no name.
      if (names == names_.end() || event->len == 0) continue;
      if (names->second.count(event->name) != 0) changed = true;
    }
  }
  if (!changed) return;
  // 100 ms becomes 100000000 ns; tv_nsec must stay below one second, so kFileQuietMillis must stay
  // below 1000. The zero interval makes the timer run out once.
  const itimerspec quiet = {{0, 0}, {0, long(kFileQuietMillis) * 1000000}};
  timerfd_settime(quiet_, 0, &quiet, nullptr);
}

Wake FileWatch::take() {
  // Changes are read first: setting the timer again clears an expiry not yet read, so a change
  // that has just come prolongs the quiet time.
  readChanges();
  std::uint64_t expired = 0;
  if (read(quiet_, &expired, sizeof expired) == ssize_t(sizeof expired) && expired > 0) {
    return Wake::ThemeChanged;
  }
  return Wake::Due;
}

}  // namespace tevcli
