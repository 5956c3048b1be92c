/*
 * Runs a theme's commands as sensor sources and turns what each prints into one reading. A read
 * runs the command to its end, timeout or cancellation, has the output parsed as a number, a line
 * of text or a value inside JSON, and passes the outcome to the kept reading, which it returns
 * whether or not the command worked. Failures travel as text in the result, and are logged when
 * they change. Cancelling goes through an event descriptor that the running command's wait also
 * watches.
 */
#include "sensors/command_source.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <ostream>

#include "floor/json_text.h"
#include "sensors/command_run.h"
#include "sensors/sensor_sources.h"

namespace tevcli {
namespace {

// Trims blanks and a carriage return, so " 42 \r\nmore" gives "42". Output that opens with an
// empty line gives an empty string, whatever follows.
std::string FirstLine(const std::string& output) {
  std::string line = output.substr(0, output.find('\n'));
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

// The top bits of a lead byte give the length n, and n - 1 bytes of the form 10xxxxxx must follow.
// E2 82 AC passes with n = 3; a text that stops after E2 82 fails, since i + n runs past its end.
bool IsUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// At most kLongestCommandText bytes, cut where a character begins.
std::string Bounded(std::string text) {
  if (text.size() <= kLongestCommandText) return text;
  // text[end] is the first byte to be dropped. While it continues a character, the cut moves back,
  // so a three-byte character starting one byte before the limit is dropped whole.
  std::size_t end = kLongestCommandText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// The whole line must be the number: "42 C" leaves end short of the line's end and fails.
// from_chars ignores the locale, but it accepts "inf" and "nan", hence the test for a finite
// value.
CommandValue Number(const std::string& line) {
  CommandValue value;
  double number = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
  if (line.empty() || error != std::errc() || end != line.data() + line.size() ||
      !std::isfinite(number)) {
    value.failure = "printed '" + Bounded(line) + "', not a number";
  } else {
    value.number = number;
  }
  return value;
}

// Writes the first `steps` steps as a reader would: member a, element 1, member b become "a[1].b".
std::string PathText(const std::vector<JsonStep>& path, std::size_t steps) {
  std::string text;
  for (std::size_t i = 0; i < steps && i < path.size(); ++i) {
    if (path[i].member.empty()) {
      text += "[" + std::to_string(path[i].element) + "]";
    } else {
      text += (text.empty() ? "" : ".") + path[i].member;
    }
  }
  return text;
}

CommandValue JsonValue(const std::string& output, const std::vector<JsonStep>& path) {
  CommandValue value;
  // With exceptions turned off, bad input gives a discarded value instead of a throw.
  const nlohmann::json document = nlohmann::json::parse(output, nullptr, false);
  if (document.is_discarded()) {
    value.failure = "printed no valid JSON";
    return value;
  }
  const nlohmann::json* at = &document;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const JsonStep& step = path[i];
    // An empty member name marks a step by array index. A step that doesn't suit the value's type
    // leaves next null, just as a missing member or an index past the end does.
    const nlohmann::json* next = nullptr;
    if (!step.member.empty() && at->is_object()) {
      const auto it = at->find(step.member);
      if (it != at->end()) next = &*it;
    } else if (step.member.empty() && at->is_array() && step.element < at->size()) {
      next = &(*at)[step.element];
    }
    if (next == nullptr) {
      // Names the path up to and including the step that failed, not the whole path asked for.
      value.failure = "printed JSON without " + PathText(path, i + 1);
      return value;
    }
    at = next;
  }
  if (at->is_number()) {
    const double number = at->get<double>();
    if (std::isfinite(number)) value.number = number;
  } else if (at->is_boolean()) {
    value.number = at->get<bool>() ? 1 : 0;
  } else if (at->is_string()) {
    value.text = Bounded(at->get<std::string>());
  }
  // Null, objects, arrays and empty strings end here, as none of them gives a number or a text.
  if (!value.number && value.text.empty()) {
    value.failure = "printed JSON whose " + PathText(path, path.size()) + " is " +
                    (at->is_string() ? "empty" : std::string("of type ") + at->type_name());
  }
  return value;
}

// The command needs at least one word, since the constructor and say both read command[0].
class CommandSource : public SensorSource {
 public:
  CommandSource(const UserSource& source, std::ostream* log)
      : source_(source),
        log_(log),
        kept_(
            SensorReading{
                source.name, source.unit, "command " + source.command[0], std::nullopt, {}},
            source.staleAfter) {}
  std::string name() const override { return source_.name; }
  std::uint64_t intervalMicros() const override { return source_.intervalMicros; }
  void cancel() override {
    const std::uint64_t one = 1;
    // Nothing reads the descriptor empty again, so a cancel that comes between two reads still
    // stops the next one. Without a descriptor this does nothing, and RunCommand takes -1 as
    // having none to watch.
    if (cancel_.fd >= 0) (void)!::write(cancel_.fd, &one, sizeof one);
  }
  SensorValues read() override {
    const CommandResult run = RunCommand(source_.command, source_.timeoutMicros, cancel_.fd);
    CommandValue value;
    if (run.ok) value = ReadCommandOutput(run.output, source_);
    if (run.ok && value.failure.empty()) {
      kept_.good(value.number, std::move(value.text));
      // Forgetting the last message lets the same failure be logged again if it returns after a
      // success.
      said_.clear();
    } else if (run.cancelled) {
      // The dashboard is stopping: that is no failure of the command's.
    } else {
      kept_.failed();
      // A command that ran well can still print something unusable, so the message comes from
      // whichever of the two steps failed.
      say(run.ok ? value.failure : run.failure);
    }
    SensorValues values;
    values.readings[source_.name] = kept_.reading();
    return values;
  }

 private:
  // Each failure once, until the command works again; in one write, since
  // the dashboard writes to the same log from its own thread.
  void say(const std::string& failure) {
    // Compares with the last message only: failures A, A, B, A are logged as A, B, A.
    if (log_ == nullptr || failure == said_) return;
    said_ = failure;
    *log_ << ("tevlcd: the command of " + source_.name + " (" + source_.command[0] + ") " +
              failure + "\n")
          << std::flush;
  }

  // Readable once cancelled: every read after that ends at once.
  struct Descriptor {
    // Non-blocking, so that cancel can't hang in its write.
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } cancel_;
  const UserSource source_;
  std::ostream* log_;
  KeptReading kept_;
  std::string said_;
};

}  // namespace

// Number and text look at the first line alone, while JSON takes the whole output, as a document
// may span lines.
CommandValue ReadCommandOutput(const std::string& output, const UserSource& source) {
  switch (source.output) {
    case OutputKind::Number:
      return Number(FirstLine(output));
    case OutputKind::Text: {
      CommandValue value;
      const std::string line = FirstLine(output);
      // Checked before the cut, because Bounded finds where a character begins from the UTF-8 byte
      // patterns.
      if (!IsUtf8(line)) {
        value.failure = "printed text that is not UTF-8";
      } else if (line.empty()) {
        value.failure = "printed nothing";
      } else {
        value.text = Bounded(line);
      }
      return value;
    }
    case OutputKind::Json:
      return JsonValue(output, source.jsonPath);
  }
  return {};
}

// The source's settings are copied, but the log is kept as a pointer and must outlive the result;
// a null log silences the messages.
std::shared_ptr<SensorSource> MakeCommandSource(const UserSource& source, std::ostream* log) {
  return std::make_shared<CommandSource>(source, log);
}

// The theme's commands, unless fixed values stand in for the machine.
void OpenCommandSources(const SourceSettings& settings, SensorSources& sources) {
  if (!settings.valuesFile.empty()) return;
  for (const UserSource& source : settings.userSources) {
    if (source.kind == UserSource::Kind::Command)
      sources.push_back(MakeCommandSource(source, settings.log));
  }
}

}  // namespace tevcli
