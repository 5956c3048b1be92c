// A directory of the test's own under /tmp, removed with everything in it.
#pragma once

#include <string>

namespace tevlinuxtest {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // The directory, its symbolic links resolved.
  const std::string& path() const { return path_; }

  // Writes `text` to the file at `relative`, making the directories above it.
  void writeFile(const std::string& relative, const std::string& text) const;
  void makeDirectory(const std::string& relative) const;
  void makeLink(const std::string& relative, const std::string& target) const;

 private:
  std::string path_;
};

}  // namespace tevlinuxtest
