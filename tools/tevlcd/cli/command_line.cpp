#include "cli/command_line.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "verbs/option_values.h"

namespace tevcli {
namespace {

constexpr int kUsageError = 2;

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

// "count, caps, ... and play"
std::string VerbNames(const std::vector<CLI::App*>& verbs) {
  std::string names;
  for (std::size_t i = 0; i < verbs.size(); ++i) {
    // The last name gets " and ", the ones between get a comma: three names give "a, b and c", a
    // single one stands alone.
    if (i > 0) names += i + 1 == verbs.size() ? " and " : ", ";
    names += verbs[i]->get_name();
  }
  return names;
}

// CLI11 says "--index: 1 required TEXT missing" when a value is missing.
std::string MissingValueText(const CLI::ParseError& error) {
  const std::string what = error.what();
  const std::size_t colon = what.find(':');
  // "--index: 1 required TEXT missing" is cut at its colon and becomes "--index needs a value".
  // Text without a colon, or not starting with a dash, is passed on unchanged.
  if (colon == std::string::npos || what.compare(0, 1, "-") != 0) return what;
  return what.substr(0, colon) + " needs a value";
}

// CLI11's "A excludes B" and "A requires B" in the tool's words: "A" +
// `middle` + "B" + `end`.
std::string Reworded(const std::string& what, const std::string& word, const std::string& middle,
                     const std::string& end) {
  // `word` includes the spaces around it, so `middle` must bring its own: "--out requires
  // --simulate" becomes "--out works only with --simulate". Text without `word` is returned as it
  // is.
  const std::size_t at = what.find(word);
  if (at == std::string::npos) return what;
  return what.substr(0, at) + middle + what.substr(at + word.size()) + end;
}

// What was left over after parsing: an option the tool does not know, or an
// argument no verb takes.
std::string UnexpectedText(const std::vector<std::string>& left) {
  if (left.empty()) return "unexpected arguments";
  const std::string& first = left.front();
  // A lone "-" is one character long and so counts as an argument, not as an option.
  if (first.size() > 1 && first[0] == '-') return "unknown option " + Given(first);
  return "unexpected argument " + Given(first);
}

}  // namespace

// Returns the status so that a caller can print and leave in one statement; standard output stays
// free of the message.
int Usage(const std::string& message) {
  std::cerr << "tevlcd: " << message << "\nRun 'tevlcd --help' for more information.\n";
  return kUsageError;
}

CommandLine::CommandLine(ToolOptions& tool)
    : tool_(tool),
      app_("Shows pictures, colours and test patterns on the LCD panels of liquid coolers.",
           "tevlcd") {
  // Options of the tool itself are also taken after the verb.
  // Set before the verbs are added: each verb takes its formatter then.
  app_.formatter(std::make_shared<HelpLayout>());
  app_.fallthrough();
  app_.require_subcommand(1);
  app_.set_version_flag("--version", "tevlcd " TEVLCD_VERSION_STRING,
                        "Print the tool's version and exit");
  CLI::Option* simulate =
      app_.add_option("--simulate", simulate_,
                      "Attach N simulated panels (0 to 50) and run on them instead of real ones")
          ->type_name("N");
  app_.add_option("--library", tool.library,
                  "Load this build of the library instead of the one the tool finds itself")
      ->type_name("PATH");
  app_.add_option("--out", tool.files.outDir,
                  "Where simulated panels write what they display (panel-<index>.png)")
      ->needs(simulate)
      ->capture_default_str()
      ->type_name("DIR");
  CLI::Option* trace = app_.add_option("--trace", tool.files.trace,
                                       "Write every simulated report and transfer in hex to FILE "
                                       "(- for standard error); a frame is shortened to its first "
                                       "and last bytes and a hash")
                           ->needs(simulate)
                           ->type_name("FILE");
  app_.add_flag("--trace-full", tool.files.traceFull, "Dump every byte of every frame in the trace")
      ->needs(trace);
  app_.add_option("--pcap", tool.files.pcap,
                  "Write the simulated USB traffic to FILE as a capture (Linux usbmon)")
      ->needs(simulate)
      ->type_name("FILE");
  CLI::Option* index =
      app_.add_option("--index", index_,
                      "The panel that show, fill, pattern, raw and play send to, by device index "
                      "(default 0; 255: every panel)")
          ->type_name("N");
  app_.add_flag_callback(
          "--all", [&tool] { tool.index = TEVLCD_ALL_PANELS; }, "Send to every attached panel")
      ->excludes(index);
  app_.add_option("--brightness", brightness_,
                  "Scale every pixel sent by this percentage (0 to 100; the panel has no "
                  "brightness of its own, so the tool dims the pixels); it wins over a theme's "
                  "brightness")
      ->type_name("PERCENT");
  app_.add_flag(
      "--json", tool.json,
      "Print the result of count, list, sensors, play and the verbs that send a frame as JSON");
}

CLI::App& CommandLine::addVerb(const VerbRow& verb) {
  CLI::App* sub = app_.add_subcommand(verb.name, verb.help);
  sub->footer(
      "The tool's options (--simulate, --library, --index, --all, --brightness, --json, "
      "--out, --trace, --pcap) go before or after the verb; tevlcd --help explains them.");
  verbs_.push_back(sub);
  return *sub;
}

std::optional<int> CommandLine::parse(int argc, char** argv) {
  try {
    app_.parse(argc, argv);
  } catch (const CLI::RequiredError& error) {
    // CLI11 reports a mistyped verb only as a missing one.
    const std::vector<std::string> left = app_.remaining();
    if (app_.get_subcommands().empty() && !left.empty()) {
      return Usage("unknown verb '" + left.front() + "'; the verbs are " + VerbNames(verbs_));
    }
    if (app_.get_subcommands().empty()) return Usage("give a verb: " + VerbNames(verbs_));
    return Usage(error.what());
  } catch (const CLI::ArgumentMismatch& error) {
    return Usage(MissingValueText(error));
  } catch (const CLI::ExcludesError& error) {
    return Usage(Reworded(error.what(), " excludes ", " and ", " cannot go together"));
  } catch (const CLI::RequiresError& error) {
    return Usage(Reworded(error.what(), " requires ", " works only with ", ""));
  } catch (const CLI::ExtrasError&) {
    return Usage(UnexpectedText(app_.remaining()));
  } catch (const CLI::ParseError& error) {
    const int status = app_.exit(error);
    return status == 0 ? 0 : kUsageError;
  }
  try {
    if (!simulate_.empty()) {
      tool_.simulatedPanels = WholeNumberIn(
          simulate_, 0, kMaxSimulatedPanels,
          "--simulate takes a number of panels from 0 to " + std::to_string(kMaxSimulatedPanels));
    }
    if (!index_.empty()) {
      tool_.index = WholeNumberIn(index_, 0, TEVLCD_ALL_PANELS, "--index takes 0–254 or --all");
    }
    if (!brightness_.empty()) {
      tool_.brightness =
          WholeNumberIn(brightness_, 0, 100, "--brightness takes a percentage from 0 to 100");
    }
  } catch (const UsageError& error) {
    return Usage(error.what());
  }
  return std::nullopt;
}

}  // namespace tevcli
