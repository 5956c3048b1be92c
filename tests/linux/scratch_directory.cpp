/*
 * Makes a fresh directory for the lifetime of one object and fills it with files, directories and
 * links. Paths are given relative to it, and missing parent directories are made first.
 */
#include "scratch_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tevlinuxtest {

ScratchDirectory::ScratchDirectory() {
  // The name is an array and not a pointer to a literal because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/tevlcd-linux-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(pattern).string();
}

ScratchDirectory::~ScratchDirectory() {
  // Passing an error code stops remove_all from throwing a filesystem error, which would end the
  // program from inside a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::writeFile(const std::string& relative, const std::string& text) const {
  const std::filesystem::path file = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

void ScratchDirectory::makeDirectory(const std::string& relative) const {
  std::filesystem::create_directories(std::filesystem::path(path_) / relative);
}

void ScratchDirectory::makeLink(const std::string& relative, const std::string& target) const {
  const std::filesystem::path link = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(link.parent_path());
  std::filesystem::create_symlink(target, link);
}

}  // namespace tevlinuxtest
