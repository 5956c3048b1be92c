// The whole contents of a file: mapped into memory in one call, or read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tevcli {

// A file's bytes, read-only, for as long as the FileBytes lives. Large files
// are mapped rather than copied, so that opening one costs no time and its
// pages can be dropped again under memory pressure.
class FileBytes {
 public:
  FileBytes() = default;
  // Throws ToolError with a plain message: "'<path>' does not exist", "is a
  // folder", "is not a regular file", "cannot be read: <reason>".
  explicit FileBytes(const std::string& path);
  // A copy of `size` bytes at `data`, for pictures that come from memory.
  FileBytes(const std::uint8_t* data, std::size_t size);
  ~FileBytes();
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release();

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::vector<std::uint8_t> copy_;
};

// A copy of the file's bytes; throws as FileBytes does.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// The text of a file that is read rather than mapped, since it may be
// rewritten while it is in use (a theme being edited): at most `largest`
// bytes, else ToolError "'<path>' is larger than N MB, too large for
// <what>". Throws as FileBytes does for a file that is not there, a folder
// or what is not a regular file.
std::string ReadFileText(const std::string& path, std::size_t largest, const std::string& what);

}  // namespace tevcli
