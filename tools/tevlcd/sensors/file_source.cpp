// A theme's file source: a number read from a file, such as a sysfs
// attribute (a fan's speed, a temperature in thousandths of a degree),
// times its scale plus its offset.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <memory>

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

// The number at the start of the file, or nothing. A FIFO, a device or a
// socket is refused before it is opened (opening one can wait or act), and
// again after, without blocking, to close the gap between the two.
std::optional<double> ReadNumber(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  char text[kLongestRead];
  const ssize_t got = ::pread(file.fd, text, sizeof text, 0);
  if (got <= 0) return std::nullopt;
  const char* first = text;
  const char* end = text + got;
  while (first < end && (*first == ' ' || *first == '\t')) ++first;
  if (first < end && *first == '+') ++first;  // from_chars takes no plus sign
  double number = 0;
  const auto [stop, error] = std::from_chars(first, end, number);
  // The number must stand alone on its line: "45000\n", not "45000 mC".
  if (error != std::errc() || !std::isfinite(number)) return std::nullopt;
  if (stop < end && *stop != '\n' && *stop != ' ' && *stop != '\t' && *stop != '\r') {
    return std::nullopt;
  }
  return number;
}

class FileSource : public SensorSource {
 public:
  explicit FileSource(const UserSource& source)
      : source_(source),
        kept_(SensorReading{source.name, source.unit, source.file, std::nullopt, {}},
              source.staleAfter) {}
  std::string name() const override { return source_.name; }
  std::uint64_t intervalMicros() const override { return source_.intervalMicros; }
  SensorValues read() override {
    if (const auto number = ReadNumber(source_.file)) {
      kept_.good(*number * source_.scale + source_.offset, {});
    } else {
      kept_.failed();
    }
    SensorValues values;
    values.readings[source_.name] = kept_.reading();
    return values;
  }

 private:
  const UserSource source_;
  KeptReading kept_;
};

}  // namespace

// The theme's files, unless fixed values stand in for the machine.
void OpenFileSources(const SourceSettings& settings, SensorSources& sources) {
  if (!settings.valuesFile.empty()) return;
  for (const UserSource& source : settings.userSources) {
    if (source.kind == UserSource::Kind::File)
      sources.push_back(std::make_shared<FileSource>(source));
  }
}

}  // namespace tevcli
