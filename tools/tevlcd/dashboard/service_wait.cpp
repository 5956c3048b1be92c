#include "dashboard/service_wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/tool_error.h"
#include "dashboard/panel_wait.h"
#include "sensors/sensor_source.h"

namespace tevcli {
namespace {

// News lost twice within this is taken for a socket that stays broken.
constexpr std::uint64_t kLostNewsMicros = 1000000;

sigset_t ServiceSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

ServiceSignals::ServiceSignals() {
  const sigset_t set = ServiceSignalSet();
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
    throw ToolError(std::string("cannot block the service's signals: ") + std::strerror(errno));
  }
  fd_ = signalfd(-1, &set, SFD_CLOEXEC);
  if (fd_ < 0) {
    throw ToolError(std::string("cannot make a signal descriptor: ") + std::strerror(errno));
  }
}

// The signals stay blocked: a second SIGTERM while the tool writes its
// closing lines must not cut them off; the process is ending anyway.
ServiceSignals::~ServiceSignals() { close(fd_); }

std::uint64_t ServiceSignals::nowMicros() { return SteadyMicros(); }

Wake ServiceSignals::take() {
  signalfd_siginfo info = {};
  if (read(fd_, &info, sizeof info) != ssize_t(sizeof info)) return Wake::Due;
  if (info.ssi_signo == SIGHUP) return Wake::Reload;
  stoppedBy_ = info.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM";
  return Wake::Stop;
}

void ServiceSignals::hearPanels(std::unique_ptr<PanelChanges> panels) {
  if (panels && panels->descriptor() < 0) panels.reset();
  panels_ = std::move(panels);
}

// Blocked, the service's signals stay pending until the descriptor reads them.
bool ServiceSignals::signalWaiting() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    if (sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

Wake ServiceSignals::waitUntil(std::uint64_t dueMicros) {
  for (;;) {
    const std::uint64_t now = nowMicros();
    // Rounded up, so that a frame never goes early and the loop never spins;
    // a time that has come still looks once for a signal.
    const auto millis = now >= dueMicros ? 0 : static_cast<int>((dueMicros - now + 999) / 1000);
    pollfd entries[2] = {{fd_, POLLIN, 0}, {panels_ ? panels_->descriptor() : -1, POLLIN, 0}};
    const int ready = poll(entries, panels_ ? 2 : 1, millis);
    if (ready < 0 && errno != EINTR) return Wake::Due;
    if (ready <= 0) {
      if (millis == 0) return Wake::Due;
      continue;
    }
    // A signal first: a stop ends the service whatever the panels did.
    if (entries[0].revents != 0) return take();
    const short news = entries[1].revents;
    if (news == 0) continue;
    // News lost (the socket's buffer overran) may have been of a panel.
    // Taking the news clears the error; one that comes back at once is not
    // cleared, and the waits would never wait again.
    const bool lost = (news & POLLERR) != 0;
    const bool lostAgain = lost && lostMicros_ != 0 && now < lostMicros_ + kLostNewsMicros;
    if (lost) lostMicros_ = now;
    // News that is not of a panel (another USB device) only wakes the loop.
    const bool changed = panels_->TakePanelChanges();
    if ((news & (POLLHUP | POLLNVAL)) != 0 || lostAgain) {
      // No more news will come: from now on the dashboard looks for panels.
      panels_.reset();
      return Wake::Panels;
    }
    if (changed || lost) return Wake::Panels;
  }
}

Wake ServiceSignals::waitForPanel() { return WaitForPanel(*this); }

}  // namespace tevcli
