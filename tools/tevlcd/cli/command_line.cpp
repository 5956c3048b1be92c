#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "pictures/colour.h"

namespace tevcli {
namespace {

constexpr int kUsageError = 2;
constexpr double kMaxFramesPerSecond = 1000;

// --fit, --rotate and --background, which show and play share.
void AddFramingOptions(CLI::App* verb, Options& options) {
  const std::map<std::string, FitMode> fits = {
      {"contain", FitMode::Contain}, {"cover", FitMode::Cover}, {"stretch", FitMode::Stretch}};
  verb->add_option("--fit", options.fit,
                   "contain: all of the picture on the background; cover: the panel filled, "
                   "the picture cropped; stretch: scaled to the panel's shape")
      ->transform(CLI::CheckedTransformer(fits, CLI::ignore_case).description(""))
      ->type_name("contain|cover|stretch")
      ->default_str("contain");
  verb->add_option("--rotate", options.rotate, "Turn the picture clockwise by this many degrees")
      ->check(CLI::IsMember({0, 90, 180, 270}))
      ->capture_default_str();
  verb->add_option("--background", options.background,
                   "Colour around a contained picture and under transparent parts")
      ->capture_default_str()
      ->type_name("COLOR");
}

CLI::App* AddDashboardVerb(CLI::App& app, Options& options) {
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

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, Options& options) {
  CLI::App app{"Shows pictures, colours and test patterns on the LCD panels of liquid coolers.",
               "tevlcd"};
  // Options of the tool itself are also taken after the verb.
  app.fallthrough();
  app.require_subcommand(1);

  CLI::Option* simulate =
      app.add_option("--simulate", options.simulatedPanels,
                     "Attach N simulated panels and run on them instead of real ones")
          ->check(CLI::Range(0, kMaxSimulatedPanels))
          ->type_name("N");
  app.add_option("--library", options.library,
                 "Load this build of the library instead of the one beside the tool")
      ->type_name("PATH");
  app.add_option("--out", options.outDir,
                 "Where simulated panels write what they display (panel-<index>.png)")
      ->needs(simulate)
      ->capture_default_str()
      ->type_name("DIR");
  app.add_flag("--trace", options.trace, "Print every simulated report and transfer in hex")
      ->needs(simulate);
  app.add_option("--pcap", options.pcap,
                 "Write the simulated USB traffic to FILE as a capture (Linux usbmon)")
      ->needs(simulate)
      ->type_name("FILE");
  CLI::Option* index =
      app.add_option("--index", options.index,
                     "The panel that show, fill, pattern, raw and play send to, by device index "
                     "(255: every panel)")
          ->check(CLI::Range(0, kAllPanels))
          ->capture_default_str()
          ->type_name("N");
  app.add_flag_callback(
         "--all", [&options] { options.index = kAllPanels; }, "Send to every attached panel")
      ->excludes(index);

  app.add_flag("--json", options.json, "sensors: print the values as a JSON array");

  CLI::App* count = app.add_subcommand("count", "Print the number of attached panels");
  count->callback([&options] { options.verb = Verb::Count; });

  CLI::App* caps = app.add_subcommand("caps", "Print the capability document of the panels");
  caps->callback([&options] { options.verb = Verb::Caps; });

  CLI::App* show = app.add_subcommand(
      "show", "Show a picture (PNG, JPEG, BMP, GIF, TGA, PSD, HDR, PNM), fitted to the panel");
  show->add_option("IMAGE", options.image, "The picture file")->required();
  AddFramingOptions(show, options);
  show->callback([&options] { options.verb = Verb::Show; });

  CLI::App* fill = app.add_subcommand("fill", "Fill the panel with one colour");
  fill->add_option("COLOR", options.colour, "#rrggbb or one of: " + ColourNames())->required();
  fill->callback([&options] { options.verb = Verb::Fill; });

  CLI::App* pattern = app.add_subcommand(
      "pattern",
      "Show colour bars, a grey ramp and a red corner marker (top left), to check byte order "
      "and orientation");
  pattern->callback([&options] { options.verb = Verb::Pattern; });

  CLI::App* raw = app.add_subcommand("raw", "Send the bytes of a file as the frame, unchanged");
  raw->add_option("FILE", options.rawFile, "The frame bytes")->required();
  raw->callback([&options] { options.verb = Verb::Raw; });

  CLI::App* play = app.add_subcommand(
      "play",
      "Play an animated GIF, or the pictures of a folder in the order of their names, as a "
      "stream of frames; Ctrl-C stops it");
  play->add_option("FILE", options.animation, "The GIF, or the folder of pictures")->required();
  play->add_option("--fps", options.fps,
                   "Frames a second, instead of the GIF's delays (a folder's pictures: 10 a "
                   "second unless given)")
      ->check(CLI::Range(0.001, kMaxFramesPerSecond))
      ->type_name("N");
  play->add_option("--loop", options.loops, "Play it N times; 0: until Ctrl-C")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str()
      ->type_name("N");
  AddFramingOptions(play, options);
  play->callback([&options] { options.verb = Verb::Play; });

  CLI::App* sensors = app.add_subcommand(
      "sensors", "List every value a dashboard theme can show: name, value and unit, source");
  sensors->callback([&options] { options.verb = Verb::Sensors; });

  CLI::App* dashboard = AddDashboardVerb(app, options);

  for (CLI::App* verb : {count, caps, show, fill, pattern, raw, play, sensors, dashboard}) {
    verb->footer(
        "The tool's options (--simulate, --library, --index, --all, --out, --trace, --pcap) go "
        "before or after the verb; tevlcd --help explains them.");
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::RequiredError& error) {
    // CLI11 reports a mistyped verb only as a missing one.
    const std::vector<std::string> left = app.remaining();
    if (app.get_subcommands().empty() && !left.empty()) {
      std::cerr
          << "unknown verb '" << left.front()
          << "'; the verbs are count, caps, show, fill, pattern, raw, play, sensors and dashboard\n"
          << "Run with --help for more information.\n";
      return kUsageError;
    }
    app.exit(error);
    return kUsageError;
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : kUsageError;
  }
  if (options.verb == Verb::Play && options.loops == 0 &&
      (options.trace || !options.pcap.empty())) {
    std::cerr << "--loop 0 cannot go with --trace or --pcap: the record of an endless play would "
                 "grow without bound; give a number of loops\n";
    return kUsageError;
  }
  return std::nullopt;
}

}  // namespace tevcli
