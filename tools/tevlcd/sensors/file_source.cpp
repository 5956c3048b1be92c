// A theme's file source: a number read from a file, such as a sysfs
// attribute (a fan's speed, a temperature in thousandths of a degree),
// times its scale plus its offset.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "sensors/sensor_sources.h"

namespace tevcli {
namespace {

// Far more than an attribute holds; the number is at its start.
constexpr std::size_t kLongestRead = 4096;

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// What a read gave: the number, or why there is none.
struct FileNumber {
  std::optional<double> number;
  std::string failure;  // when there is no number: "does not exist", ...
};

std::string Unreadable(int error) {
  return error == ENOENT ? "does not exist"
                         : std::string("cannot be read: ") + std::strerror(error);
}

// The number at the start of the file. A FIFO, a device or a socket is
// refused before it is opened (opening one can wait or act), and again
// after, without blocking, to close the gap between the two.
FileNumber ReadNumber(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {std::nullopt, Unreadable(errno)};
  if (S_ISDIR(status.st_mode)) return {std::nullopt, "is a folder, not a file"};
  if (!S_ISREG(status.st_mode)) return {std::nullopt, "is not a regular file"};
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return {std::nullopt, Unreadable(errno)};
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return {std::nullopt, "is not a regular file"};
  }
  char text[kLongestRead];
  const ssize_t got = ::pread(file.fd, text, sizeof text, 0);
  if (got < 0) return {std::nullopt, Unreadable(errno)};
  if (got == 0) return {std::nullopt, "is empty"};
  const char* first = text;
  const char* end = text + got;
  while (first < end && (*first == ' ' || *first == '\t')) ++first;
  if (first < end && *first == '+') ++first;  // from_chars takes no plus sign
  double number = 0;
  const auto [stop, error] = std::from_chars(first, end, number);
  // The number must stand alone on its line: "45000\n", not "45000 mC".
  if (error != std::errc() || !std::isfinite(number) ||
      (stop < end && *stop != '\n' && *stop != ' ' && *stop != '\t' && *stop != '\r')) {
    return {std::nullopt, "does not start with a number"};
  }
  return {number, {}};
}

class FileSource : public SensorSource {
 public:
  FileSource(const UserSource& source, std::ostream* log)
      : source_(source),
        log_(log),
        kept_(SensorReading{source.name, source.unit, source.file, std::nullopt, {}},
              source.staleAfter) {}
  std::string name() const override { return source_.name; }
  std::uint64_t intervalMicros() const override { return source_.intervalMicros; }
  SensorValues read() override {
    FileNumber read = ReadNumber(source_.file);
    const double value = read.number ? *read.number * source_.scale + source_.offset : 0;
    if (read.number && !std::isfinite(value)) read = {std::nullopt, "holds a number too large"};
    if (read.number) {
      kept_.good(value, {});
      said_.clear();
    } else {
      kept_.failed();
      say(read.failure);
    }
    SensorValues values;
    values.readings[source_.name] = kept_.reading();
    return values;
  }

 private:
  // Each failure once, until the file reads again; in one write, since the
  // dashboard writes to the same log from its own thread.
  void say(const std::string& failure) {
    if (log_ == nullptr || failure == said_) return;
    said_ = failure;
    *log_ << ("tevlcd: the file of " + source_.name + " (" + source_.file + ") " + failure + "\n")
          << std::flush;
  }

  const UserSource source_;
  std::ostream* log_;
  KeptReading kept_;
  std::string said_;
};

}  // namespace

// The theme's files, unless fixed values stand in for the machine.
void OpenFileSources(const SourceSettings& settings, SensorSources& sources) {
  if (!settings.valuesFile.empty()) return;
  for (const UserSource& source : settings.userSources) {
    if (source.kind == UserSource::Kind::File)
      sources.push_back(std::make_shared<FileSource>(source, settings.log));
  }
}

}  // namespace tevcli
