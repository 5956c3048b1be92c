#include "waits/signal_waits.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "floor/steady_clock.h"
#include "floor/tool_error.h"
#include "waits/panel_wait.h"

namespace tevcli {
namespace {

// News lost twice within this is taken for a socket that stays broken.
constexpr std::uint64_t kLostNewsMicros = 1000000;

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

SignalWaits::SignalWaits(VirtualTime* virtualTime) : virtualTime_(virtualTime) {
  const sigset_t set = StopSignalSet();
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
    throw ToolError(std::string("cannot block SIGINT, SIGTERM and SIGHUP: ") +
                    std::strerror(errno));
  }
  fd_ = signalfd(-1, &set, SFD_CLOEXEC);
  if (fd_ < 0) {
    throw ToolError(std::string("cannot make a signal descriptor: ") + std::strerror(errno));
  }
}

// The signals stay blocked: a second SIGTERM while the tool writes its
// closing lines must not cut them off; the process is ending anyway.
SignalWaits::~SignalWaits() { close(fd_); }

std::uint64_t SignalWaits::nowMicros() {
  return virtualTime_ != nullptr ? virtualTime_->nowMicros() : SteadyMicros();
}

Wake SignalWaits::take() {
  signalfd_siginfo info = {};
  if (read(fd_, &info, sizeof info) != ssize_t(sizeof info)) return Wake::Due;
  lastSignal_ = int(info.ssi_signo);
  if (info.ssi_signo == SIGHUP) return Wake::Reload;
  stoppedBy_ = SignalSymbol(lastSignal_);
  return Wake::Stop;
}

void SignalWaits::hear(std::unique_ptr<WakeSource> source) {
  if (source && source->descriptor() >= 0) sources_.push_back(std::move(source));
}

void SignalWaits::hearPanels(std::unique_ptr<PanelChanges> panels) {
  if (panels && panels->descriptor() < 0) panels.reset();
  panels_ = std::move(panels);
}

// Blocked, the signals stay pending until the descriptor reads them.
bool SignalWaits::signalWaiting() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    if (sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

Wake SignalWaits::waitUntil(std::uint64_t dueMicros) {
  // Virtual time does not pass while the wait sleeps: it is let run on to
  // the time due, and the wait then only looks for what has come.
  if (virtualTime_ != nullptr && virtualTime_->nowMicros() < dueMicros) {
    virtualTime_->runTo(dueMicros);
  }
  for (;;) {
    const std::uint64_t now = nowMicros();
    // A time that has come still looks once for a signal.
    const std::uint64_t left = now >= dueMicros ? 0 : dueMicros - now;
    const timespec timeout = {time_t(left / 1000000), long(left % 1000000) * 1000};
    // The signals, the panels' news (-1 is skipped by poll), then the sources.
    // Kept from wait to wait, so that a wait allocates nothing.
    std::vector<pollfd>& entries = entries_;
    entries.clear();
    entries.push_back({fd_, POLLIN, 0});
    entries.push_back({panels_ ? panels_->descriptor() : -1, POLLIN, 0});
    for (const auto& source : sources_)
      entries.push_back({source->descriptor(), source->events(), 0});
    const int ready = ppoll(entries.data(), entries.size(), &timeout, nullptr);
    if (ready < 0 && errno != EINTR) return Wake::Due;
    if (ready <= 0) {
      if (left == 0) return Wake::Due;
      continue;
    }
    // A signal first: a stop ends the run whatever the panels did.
    if (entries[0].revents != 0) return take();
    const Wake heard = takeSources(entries.data() + 2);
    if (heard != Wake::Due) return heard;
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

Wake SignalWaits::takeSources(const pollfd* entries) {
  Wake heard = Wake::Due;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    if (entries[i].revents == 0 || heard != Wake::Due) continue;
    heard = sources_[i]->take();
  }
  sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                [](const auto& source) { return source->descriptor() < 0; }),
                 sources_.end());
  return heard;
}

Wake SignalWaits::waitForPanel() { return WaitForPanel(*this); }

const char* SignalSymbol(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return nullptr;
  }
}

}  // namespace tevcli
