#include "pictures/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/tool_error.h"

namespace tevcli {
namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
  if (error == ENOENT || error == ENOTDIR) throw ToolError("'" + path + "' does not exist");
  if (error == EISDIR) throw ToolError("'" + path + "' is a folder");
  throw ToolError("'" + path + "' cannot be read: " + std::strerror(error));
}

// Closes the descriptor on every path out of the constructor.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

void RequireRegular(const std::string& path, const struct stat& status) {
  if (S_ISDIR(status.st_mode)) Fail(path, EISDIR);
  if (!S_ISREG(status.st_mode)) throw ToolError("'" + path + "' is not a regular file");
}

}  // namespace

FileBytes::FileBytes(const std::string& path) {
  // A FIFO, a device or a socket is refused before it is opened: opening a
  // FIFO for reading waits for a writer, for ever if none comes, and opening
  // a device can do things of its own. Opening without blocking, then
  // checking what was opened, closes the gap between the two.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) Fail(path, errno);
  RequireRegular(path, status);
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) Fail(path, errno);
  if (::fstat(file.fd, &status) != 0) Fail(path, errno);
  RequireRegular(path, status);
  // The file is only mapped, never read, so O_NONBLOCK (which a regular
  // file ignores anyway) stays.
  size_ = std::size_t(status.st_size);
  if (size_ == 0) {
    data_ = copy_.data();
    return;
  }
  void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (map == MAP_FAILED) Fail(path, errno);
  ::madvise(map, size_, MADV_SEQUENTIAL);
  data_ = static_cast<const std::uint8_t*>(map);
  mapped_ = true;
}

FileBytes::FileBytes(const std::uint8_t* data, std::size_t size) : copy_(data, data + size) {
  data_ = copy_.data();
  size_ = copy_.size();
}

FileBytes::~FileBytes() { release(); }

FileBytes::FileBytes(FileBytes&& other) noexcept { *this = std::move(other); }

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this == &other) return *this;
  release();
  mapped_ = std::exchange(other.mapped_, false);
  size_ = std::exchange(other.size_, 0);
  const bool copied = !mapped_;
  copy_ = std::move(other.copy_);
  // A mapping keeps its address when moved; a copy's address is taken from the vector that now
  // owns it.
  data_ = copied ? copy_.data() : other.data_;
  other.data_ = nullptr;
  return *this;
}

void FileBytes::release() {
  if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  mapped_ = false;
  data_ = nullptr;
  size_ = 0;
  copy_.clear();
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  const FileBytes file(path);
  return std::vector<std::uint8_t>(file.data(), file.data() + file.size());
}

}  // namespace tevcli
