// Watching a few files for changes, for a theme being edited: each file's
// folder is watched, not the file, so that an editor that writes a new file
// and renames it over the old one is seen too. A burst of changes (a save
// is often several) is taken as one, once the files have been quiet for a
// moment.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "waits/wake_source.h"

namespace tevcli {

// How long the files must be quiet after a change before it is taken.
constexpr int kFileQuietMillis = 100;

class FileWatch : public WakeSource {
 public:
  // Throws ToolError when inotify cannot be had.
  FileWatch();
  ~FileWatch() override;
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches these files from now on, and no others. A file behind a
  // symbolic link is watched under both names. Returns the folders that
  // cannot be watched (they do not exist, or too many watches), each with
  // the reason.
  std::vector<std::string> follow(const std::vector<std::string>& files);

  int descriptor() const override { return epoll_; }
  short events() const override;
  // Wake::ThemeChanged once the files have been quiet after a change.
  Wake take() override;

 private:
  void readChanges();
  void release();

  int epoll_ = -1;                              // readable when either of the two below is
  int notify_ = -1;                             // inotify
  int quiet_ = -1;                              // a timer that runs out once the files are quiet
  std::map<int, std::set<std::string>> names_;  // by watch: the file names in its folder
};

}  // namespace tevcli
