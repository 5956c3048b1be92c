// The service's wait in real time: it ends on a signal, on news that a panel
// came or went, and at its time; news of other devices does not end it, and
// news that stops coming leaves the dashboard looking for panels itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panel/panel_watch.h"
#include "waits/file_watch.h"
#include "waits/signal_waits.h"

namespace tevdashtest {
namespace {

using tevcli::Wake;

// News over a pipe: the test writes a byte for an event, and says whether
// the events waiting are of a panel.
class PipeNews : public PanelChanges {
 public:
  PipeNews() {
    if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~PipeNews() override {
    close(fds_[0]);
    endNews();
  }
  int descriptor() const override { return fds_[0]; }
  bool TakePanelChanges() override {
    ++takes;
    char byte;
    while (read(fds_[0], &byte, 1) == 1) {
    }
    return ofPanel;
  }
  void tell() { ASSERT_EQ(write(fds_[1], "e", 1), 1); }
  void endNews() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  bool ofPanel = true;
  int takes = 0;

 private:
  int fds_[2];
};

// A signal for this thread alone: the service's signals are blocked here
// and read from its descriptor, whatever other threads the process has.
void SignalThisThread(int signal) { ASSERT_EQ(pthread_kill(pthread_self(), signal), 0); }

constexpr std::uint64_t kMinute = 60000000;

class ServiceWait : public ::testing::Test {
 protected:
  void SetUp() override {
    auto news = std::make_unique<PipeNews>();
    news_ = news.get();
    ASSERT_GE(news_->descriptor(), 0);
    signals_.hearPanels(std::move(news));
    ASSERT_TRUE(signals_.hearsPanels());
  }
  tevcli::SignalWaits signals_;
  PipeNews* news_ = nullptr;
};

TEST_F(ServiceWait, NewsOfAPanelEndsItAtOnceAndOtherNewsDoesNot) {
  news_->ofPanel = false;
  news_->tell();
  std::uint64_t due = signals_.nowMicros() + 50000;
  EXPECT_EQ(signals_.waitUntil(due), Wake::Due);
  EXPECT_GE(signals_.nowMicros(), due) << "news of another device ended the wait";
  EXPECT_EQ(news_->takes, 1) << "the news was taken, not left to wake the wait again";

  news_->ofPanel = true;
  news_->tell();
  due = signals_.nowMicros() + kMinute;
  EXPECT_EQ(signals_.waitUntil(due), Wake::Panels);
  EXPECT_LT(signals_.nowMicros(), due);
  EXPECT_EQ(news_->takes, 2);
}

TEST_F(ServiceWait, ASignalComesBeforeNewsOfAPanel) {
  news_->tell();
  SignalThisThread(SIGHUP);
  EXPECT_EQ(signals_.waitUntil(signals_.nowMicros() + kMinute), Wake::Reload);
  EXPECT_EQ(signals_.waitUntil(signals_.nowMicros() + kMinute), Wake::Panels);
  news_->tell();
  SignalThisThread(SIGTERM);
  EXPECT_EQ(signals_.waitUntil(signals_.nowMicros() + kMinute), Wake::Stop);
  EXPECT_STREQ(signals_.stoppedBy(), "SIGTERM");
}

// A signal is taken even when the wait's time has already come: a
// dashboard whose frames run late still stops.
TEST_F(ServiceWait, ASignalIsTakenWhenTheTimeHasCome) {
  EXPECT_FALSE(signals_.signalWaiting());
  EXPECT_EQ(signals_.waitUntil(0), Wake::Due);
  SignalThisThread(SIGTERM);
  EXPECT_TRUE(signals_.signalWaiting());
  EXPECT_EQ(signals_.waitUntil(0), Wake::Stop);
  EXPECT_FALSE(signals_.signalWaiting()) << "taken";
  SignalThisThread(SIGHUP);
  EXPECT_TRUE(signals_.signalWaiting());
  EXPECT_EQ(signals_.waitUntil(signals_.nowMicros()), Wake::Reload);
}

// When the news ends (the monitor's socket hung up), the wait ends once as
// if a panel had come, and from then on the dashboard looks for panels.
TEST_F(ServiceWait, NewsThatEndsIsNoLongerHeard) {
  news_->ofPanel = false;
  news_->endNews();
  EXPECT_EQ(signals_.waitUntil(signals_.nowMicros() + kMinute), Wake::Panels);
  EXPECT_FALSE(signals_.hearsPanels());
  const std::uint64_t due = signals_.nowMicros() + 20000;
  EXPECT_EQ(signals_.waitUntil(due), Wake::Due);
  EXPECT_GE(signals_.nowMicros(), due);
}

TEST(ServiceWaitWithoutNews, NewsThatCannotComeIsNotTaken) {
  tevcli::SignalWaits signals;
  struct NoNews : PanelChanges {
    int descriptor() const override { return -1; }
    bool TakePanelChanges() override { return false; }
  };
  signals.hearPanels(std::make_unique<NoNews>());
  EXPECT_FALSE(signals.hearsPanels());
  const std::uint64_t due = signals.nowMicros() + 20000;
  EXPECT_EQ(signals.waitUntil(due), Wake::Due);
  EXPECT_GE(signals.nowMicros(), due);
}

// The theme's files watched through the service's wait: a change to another
// file in their folder does not end it; a save by rename and a write in
// place each end it, after the files have been quiet, and a save once.
TEST(ServiceWaitOnFiles, AChangeToAWatchedFileEndsItOnceAndOthersDoNot) {
  char pattern[] = "/tmp/tevlcd-file-watch-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const auto write = [](const std::string& path, const char* text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text, strlen(text)), ssize_t(strlen(text)));
    close(fd);
  };
  write(dir + "/theme.toml", "a");
  tevcli::SignalWaits signals;
  auto watch = std::make_unique<tevcli::FileWatch>();
  EXPECT_TRUE(watch->follow({dir + "/theme.toml", dir + "/gone/picture.png"}) ==
              std::vector<std::string>{dir + "/gone: No such file or directory"});
  signals.hear(std::move(watch));
  const auto waitFor = [&signals](std::uint64_t micros) {
    return signals.waitUntil(signals.nowMicros() + micros);
  };

  write(dir + "/notes.txt", "b");
  EXPECT_EQ(waitFor(300000), Wake::Due) << "another file in the folder";

  write(dir + "/theme.toml.new", "c");
  ASSERT_EQ(rename((dir + "/theme.toml.new").c_str(), (dir + "/theme.toml").c_str()), 0);
  const std::uint64_t saved = signals.nowMicros();
  EXPECT_EQ(waitFor(10 * kMinute), Wake::ThemeChanged);
  EXPECT_GE(signals.nowMicros() - saved, std::uint64_t(tevcli::kFileQuietMillis) * 1000)
      << "taken before the files were quiet";
  EXPECT_EQ(waitFor(300000), Wake::Due) << "one save, one wake";

  write(dir + "/theme.toml", "d");
  EXPECT_EQ(waitFor(10 * kMinute), Wake::ThemeChanged) << "written in place";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tevdashtest
