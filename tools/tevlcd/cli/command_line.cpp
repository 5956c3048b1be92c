#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "pictures/colour.h"
#include "tevlcd.h"

namespace tevcli {
namespace {

constexpr int kUsageError = 2;
constexpr double kMinFramesPerSecond = 0.001;
constexpr double kMaxFramesPerSecond = 1000;

// The help's option lines, with an option's name and its description always
// two spaces apart or more, or on lines of their own. CLI11 pads a name one
// short of its column with a single space, which reads as part of the name,
// and help2man, which makes the man page from this text, merges such a
// description into the option's heading.
class HelpLayout : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool positional) const override {
    std::string line = "  " + make_option_name(option, positional) + make_option_opts(option);
    const std::string description = make_option_desc(option);
    if (description.empty()) return line + "\n";
    const std::size_t column = get_column_width();
    if (line.size() + 2 > column) {
      line += "\n" + std::string(column, ' ');
    } else {
      line.resize(column, ' ');
    }
    for (const char c : description) {
      line += c;
      if (c == '\n') line.append(column, ' ');
    }
    return line + "\n";
  }
};

// Values are taken as text and checked here, after parsing, so that each
// wrong value gets a message in plain words instead of a validator's.
struct RawValues {
  std::string simulate;
  std::string index;
  std::string fit = "contain";
  std::string rotate = "0";
  std::string fps;
  std::string loop = "1";
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A whole number of at most nine digits, so that it fits in an int.
std::optional<int> WholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoi(text);
}

std::string Given(const std::string& text) {
  // A long value is cut, so that the message stays a line.
  return text.size() <= 40 ? "'" + text + "'" : "'" + text.substr(0, 40) + "...'";
}

int WholeNumberIn(const std::string& text, int low, int high, const std::string& message) {
  const std::optional<int> value = WholeNumber(text);
  if (!value || *value < low || *value > high) {
    throw UsageError(message + ", not " + Given(text));
  }
  return *value;
}

void CheckValues(const RawValues& raw, Options& options) {
  if (!raw.simulate.empty()) {
    options.simulatedPanels = WholeNumberIn(
        raw.simulate, 0, kMaxSimulatedPanels,
        "--simulate takes a number of panels from 0 to " + std::to_string(kMaxSimulatedPanels));
  }
  if (!raw.index.empty()) {
    options.index = WholeNumberIn(raw.index, 0, TEVLCD_ALL_PANELS, "--index takes 0–254 or --all");
  }
  const std::string fit = CLI::detail::to_lower(raw.fit);
  if (fit == "contain") {
    options.fit = FitMode::Contain;
  } else if (fit == "cover") {
    options.fit = FitMode::Cover;
  } else if (fit == "stretch") {
    options.fit = FitMode::Stretch;
  } else {
    throw UsageError("--fit takes contain, cover or stretch, not " + Given(raw.fit));
  }
  const std::optional<int> rotate = WholeNumber(raw.rotate);
  if (!rotate || (*rotate != 0 && *rotate != 90 && *rotate != 180 && *rotate != 270)) {
    throw UsageError("--rotate takes 0, 90, 180 or 270, not " + Given(raw.rotate));
  }
  options.rotate = *rotate;
  options.loops = WholeNumberIn(raw.loop, 0, 1000000000 - 1, "--loop takes a whole number from 0");
  if (!raw.fps.empty()) {
    char* end = nullptr;
    errno = 0;
    const double fps = std::strtod(raw.fps.c_str(), &end);
    if (end == raw.fps.c_str() || *end != '\0' || errno != 0 || !std::isfinite(fps) ||
        fps < kMinFramesPerSecond || fps > kMaxFramesPerSecond) {
      throw UsageError("--fps takes a number of frames a second from 0.001 to 1000, not " +
                       Given(raw.fps));
    }
    options.fps = fps;
  }
}

// --fit, --rotate and --background, which show and play share.
void AddFramingOptions(CLI::App* verb, Options& options, RawValues& raw) {
  verb->add_option("--fit", raw.fit,
                   "contain: all of the picture on the background; cover: the panel filled, "
                   "the picture cropped; stretch: scaled to the panel's shape")
      ->type_name("contain|cover|stretch")
      ->default_str("contain");
  verb->add_option("--rotate", raw.rotate, "Turn the picture clockwise by this many degrees")
      ->type_name("0|90|180|270")
      ->default_str("0");
  verb->add_option("--background", options.background,
                   "Colour around a contained picture and under transparent parts")
      ->capture_default_str()
      ->type_name("COLOR");
}

// One function a verb: each adds its subcommand, its arguments and its options.
CLI::App* AddCount(CLI::App& app, Options& options, RawValues&) {
  CLI::App* count = app.add_subcommand("count", "Print the number of attached panels");
  count->callback([&options] { options.verb = Verb::Count; });
  return count;
}

CLI::App* AddCaps(CLI::App& app, Options& options, RawValues&) {
  CLI::App* caps = app.add_subcommand("caps", "Print the capability document of the panels");
  caps->callback([&options] { options.verb = Verb::Caps; });
  return caps;
}

CLI::App* AddList(CLI::App& app, Options& options, RawValues&) {
  CLI::App* list = app.add_subcommand(
      "list",
      "One line a panel: index, model, pixel format, width, height, firmware version, device "
      "path");
  list->callback([&options] { options.verb = Verb::List; });
  return list;
}

CLI::App* AddShow(CLI::App& app, Options& options, RawValues& raw) {
  CLI::App* show = app.add_subcommand(
      "show", "Show a picture (PNG, JPEG, BMP, GIF, TGA, PSD, HDR, PNM), fitted to the panel");
  show->add_option("IMAGE", options.image, "The picture file")->required();
  AddFramingOptions(show, options, raw);
  show->callback([&options] { options.verb = Verb::Show; });
  return show;
}

CLI::App* AddFill(CLI::App& app, Options& options, RawValues&) {
  CLI::App* fill = app.add_subcommand("fill", "Fill the panel with one colour");
  fill->add_option("COLOR", options.colour, "#rrggbb or one of: " + ColourNames())->required();
  fill->callback([&options] { options.verb = Verb::Fill; });
  return fill;
}

CLI::App* AddPattern(CLI::App& app, Options& options, RawValues&) {
  CLI::App* pattern = app.add_subcommand(
      "pattern",
      "Show colour bars, a grey ramp and a red corner marker (top left), to check byte order "
      "and orientation");
  pattern->callback([&options] { options.verb = Verb::Pattern; });
  return pattern;
}

CLI::App* AddRaw(CLI::App& app, Options& options, RawValues&) {
  CLI::App* raw = app.add_subcommand(
      "raw", "Send the bytes of a file as the frame, unchanged; it must be one frame long");
  raw->add_option("FILE", options.rawFile, "The frame bytes")->required();
  raw->add_flag("--force", options.force, "Send the file even when it is not one frame long");
  raw->callback([&options] { options.verb = Verb::Raw; });
  return raw;
}

CLI::App* AddPlay(CLI::App& app, Options& options, RawValues& raw) {
  CLI::App* play = app.add_subcommand(
      "play",
      "Play an animated GIF, the pictures of a folder in the order of their names, or raw "
      "RGB888 frames from a file or a pipe, as a stream of frames; Ctrl-C, SIGTERM or SIGHUP "
      "stops it");
  CLI::Option* file =
      play->add_option("FILE", options.animation, "The GIF, or the folder of pictures");
  play->add_option("--raw", options.rawFrames,
                   "Back-to-back frames of width x height x 3 bytes (RGB888) from SOURCE, a "
                   "file or - for standard input, each sent as soon as it is complete")
      ->type_name("SOURCE")
      ->excludes(file);
  play->add_option("--fps", raw.fps,
                   "Frames a second, instead of the GIF's delays (a folder's pictures: 10 a "
                   "second unless given)")
      ->type_name("N");
  play->add_option("--loop", raw.loop, "Play it N times; 0: until stopped")
      ->default_str("1")
      ->type_name("N");
  AddFramingOptions(play, options, raw);
  play->callback([&options] { options.verb = Verb::Play; });
  return play;
}

CLI::App* AddSensors(CLI::App& app, Options& options, RawValues&) {
  CLI::App* sensors = app.add_subcommand(
      "sensors", "List every value a dashboard theme can show: name, value and unit, source");
  sensors->callback([&options] { options.verb = Verb::Sensors; });
  return sensors;
}

CLI::App* AddDashboard(CLI::App& app, Options& options, RawValues&) {
  CLI::App* dashboard = app.add_subcommand(
      "dashboard",
      "Show live system information on the panel, drawn by a theme, until stopped (SIGTERM or "
      "Ctrl-C; SIGHUP reloads the theme)");
  dashboard
      ->add_option("THEME", options.theme,
                   "A theme file, or the name of one in $XDG_CONFIG_HOME/tevlcd, /etc/tevlcd or "
                   "the installed themes; without it, the built-in default")
      ->type_name("THEME");
  dashboard->add_flag("--once", options.once, "Draw and send one frame, then exit");
  dashboard
      ->add_option("--values", options.valuesFile,
                   "Draw these fixed sensor values and this time instead of the machine's (a "
                   "TOML file), to preview a theme")
      ->type_name("FILE");
  dashboard->callback([&options] { options.verb = Verb::Dashboard; });
  return dashboard;
}

using AddVerb = CLI::App* (*)(CLI::App&, Options&, RawValues&);
constexpr AddVerb kVerbs[] = {AddCount,   AddCaps, AddList, AddShow,    AddFill,
                              AddPattern, AddRaw,  AddPlay, AddSensors, AddDashboard};

// "count, caps, ... and play"
std::string VerbNames(const std::vector<CLI::App*>& verbs) {
  std::string names;
  for (std::size_t i = 0; i < verbs.size(); ++i) {
    if (i > 0) names += i + 1 == verbs.size() ? " and " : ", ";
    names += verbs[i]->get_name();
  }
  return names;
}

// CLI11 says "--index: 1 required TEXT missing" when a value is missing.
std::string MissingValueText(const CLI::ParseError& error) {
  const std::string what = error.what();
  const std::size_t colon = what.find(':');
  if (colon == std::string::npos || what.compare(0, 1, "-") != 0) return what;
  return what.substr(0, colon) + " needs a value";
}

// CLI11's "A excludes B" and "A requires B" in the tool's words: "A" +
// `middle` + "B" + `end`.
std::string Reworded(const std::string& what, const std::string& word, const std::string& middle,
                     const std::string& end) {
  const std::size_t at = what.find(word);
  if (at == std::string::npos) return what;
  return what.substr(0, at) + middle + what.substr(at + word.size()) + end;
}

// What was left over after parsing: an option the tool does not know, or an
// argument no verb takes.
std::string UnexpectedText(const std::vector<std::string>& left) {
  if (left.empty()) return "unexpected arguments";
  const std::string& first = left.front();
  if (first.size() > 1 && first[0] == '-') return "unknown option " + Given(first);
  return "unexpected argument " + Given(first);
}

int Usage(const std::string& message) {
  std::cerr << "tevlcd: " << message << "\nRun 'tevlcd --help' for more information.\n";
  return kUsageError;
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, Options& options) {
  CLI::App app{"Shows pictures, colours and test patterns on the LCD panels of liquid coolers.",
               "tevlcd"};
  // Set before the verbs are added: each verb takes its formatter then.
  app.formatter(std::make_shared<HelpLayout>());
  // Options of the tool itself are also taken after the verb.
  app.fallthrough();
  app.require_subcommand(1);
  app.set_version_flag("--version", "tevlcd " TEVLCD_VERSION_STRING,
                       "Print the tool's version and exit");
  RawValues raw;

  CLI::Option* simulate =
      app.add_option("--simulate", raw.simulate,
                     "Attach N simulated panels (0 to 50) and run on them instead of real ones")
          ->type_name("N");
  app.add_option("--library", options.library,
                 "Load this build of the library instead of the one the tool finds itself")
      ->type_name("PATH");
  app.add_option("--out", options.outDir,
                 "Where simulated panels write what they display (panel-<index>.png)")
      ->needs(simulate)
      ->capture_default_str()
      ->type_name("DIR");
  CLI::Option* trace = app.add_option("--trace", options.trace,
                                      "Write every simulated report and transfer in hex to FILE "
                                      "(- for standard error); a frame is shortened to its first "
                                      "and last bytes and a hash")
                           ->needs(simulate)
                           ->type_name("FILE");
  app.add_flag("--trace-full", options.traceFull, "Dump every byte of every frame in the trace")
      ->needs(trace);
  app.add_option("--pcap", options.pcap,
                 "Write the simulated USB traffic to FILE as a capture (Linux usbmon)")
      ->needs(simulate)
      ->type_name("FILE");
  CLI::Option* index =
      app.add_option("--index", raw.index,
                     "The panel that show, fill, pattern, raw and play send to, by device index "
                     "(default 0; 255: every panel)")
          ->type_name("N");
  app.add_flag_callback(
         "--all", [&options] { options.index = TEVLCD_ALL_PANELS; }, "Send to every attached panel")
      ->excludes(index);
  app.add_flag(
      "--json", options.json,
      "Print the result of count, list, sensors, play and the verbs that send a frame as JSON");

  std::vector<CLI::App*> verbs;
  for (AddVerb add : kVerbs) verbs.push_back(add(app, options, raw));
  for (CLI::App* verb : verbs) {
    verb->footer(
        "The tool's options (--simulate, --library, --index, --all, --json, --out, --trace, "
        "--pcap) go before or after the verb; tevlcd --help explains them.");
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::RequiredError& error) {
    // CLI11 reports a mistyped verb only as a missing one.
    const std::vector<std::string> left = app.remaining();
    if (app.get_subcommands().empty() && !left.empty()) {
      return Usage("unknown verb '" + left.front() + "'; the verbs are " + VerbNames(verbs));
    }
    if (app.get_subcommands().empty()) return Usage("give a verb: " + VerbNames(verbs));
    return Usage(error.what());
  } catch (const CLI::ArgumentMismatch& error) {
    return Usage(MissingValueText(error));
  } catch (const CLI::ExcludesError& error) {
    return Usage(Reworded(error.what(), " excludes ", " and ", " cannot go together"));
  } catch (const CLI::RequiresError& error) {
    return Usage(Reworded(error.what(), " requires ", " works only with ", ""));
  } catch (const CLI::ExtrasError& error) {
    return Usage(UnexpectedText(app.remaining()));
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : kUsageError;
  }
  try {
    CheckValues(raw, options);
  } catch (const UsageError& error) {
    return Usage(error.what());
  }
  if (options.verb == Verb::Play && options.animation.empty() && options.rawFrames.empty()) {
    return Usage("play needs a FILE (a GIF or a folder of pictures) or --raw SOURCE");
  }
  if (options.verb == Verb::Play && !options.rawFrames.empty() && options.loops != 1) {
    return Usage("--loop cannot go with --raw: frames from a pipe are played once, as they come");
  }
  return std::nullopt;
}

}  // namespace tevcli
