/*
 * Turns TOML text into a Theme. ParseTheme and LoadTheme differ in where the text and the base
 * folder come from; both hand the parsed table to ReadTheme, which reads the theme's own keys,
 * then the widgets, then the sources. One ThemeFile goes by reference through these readers, and
 * the picture files listed in it are copied into the Theme at the end.
 */
#include "dashboard/theme.h"

#include <filesystem>

#include "dashboard/theme_sources.h"
#include "floor/toml_text.h"
#include "pictures/brightness.h"

namespace tevcli {
namespace {

constexpr double kLongestInterval = 3600;
// Above zero, as History::follow divides by the interval.
constexpr double kShortestInterval = 0.05;

// The theme's own keys.
const std::vector<ThemeKey> kThemeKeys = {
    {"width", KeyType::Number, false, 1, kLargestCanvas},
    {"height", KeyType::Number, false, 1, kLargestCanvas},
    {"interval", KeyType::Number, false, kShortestInterval, kLongestInterval},
    {"background", KeyType::Colour},
    {"background_picture", KeyType::Picture},
    {"background_fit", KeyType::String},
    {"rotate", KeyType::Number, false, 0, 270},
    {"brightness", KeyType::Number, false, 0, 100},
    {"widget", KeyType::Tables},
    {"source", KeyType::Tables},
};

// The keys every widget has, before its kind's own.
const std::vector<ThemeKey> kWidgetKeys = {
    {"type", KeyType::String, true},
    {"x", KeyType::Number, false, -kLargestCanvas, kLargestCanvas},
    {"y", KeyType::Number, false, -kLargestCanvas, kLargestCanvas},
    {"color", KeyType::Colour},
};

// The table is read twice, as the kind's own keys are known only once the type is. The first
// reader knows just the common keys, so it must not refuse unknown ones; the second knows both
// sets and does.
Widget ReadWidget(const toml::table& table, const Theme& theme, ThemeFile& themeFile) {
  const KeyReader common(table, kWidgetKeys, "a widget", themeFile);
  common.requireKeys();
  const std::string type = common.string("type");
  Widget w;
  w.kind = FindWidgetKind(type);
  if (w.kind == nullptr) {
    common.fail("type", "unknown widget type '" + type + "'; the types are " + WidgetKindNames());
  }
  std::vector<ThemeKey> keys = kWidgetKeys;
  keys.insert(keys.end(), w.kind->keys.begin(), w.kind->keys.end());
  const KeyReader reader(table, std::move(keys), "a " + type + " widget", themeFile, &w.shows);
  reader.requireKeys();
  // What a new Widget starts with is the fallback for a key left out.
  w.x = reader.number("x", w.x);
  w.y = reader.number("y", w.y);
  w.color = reader.colour("color", w.color);
  w.part = w.kind->read(reader, theme);
  reader.refuseUnknownKeys();
  return w;
}

Theme ReadTheme(const toml::table& root, ThemeFile& themeFile) {
  Theme theme;
  theme.file = themeFile.file;
  const KeyReader keys(root, kThemeKeys, "the theme", themeFile);
  keys.refuseUnknownKeys();
  theme.width = keys.number("width", theme.width);
  theme.height = keys.number("height", theme.height);
  theme.interval = keys.number("interval", theme.interval);
  theme.background = keys.colour("background", theme.background);
  theme.rotate = keys.rightAngle("rotate");
  // Left unset when the key is absent, so that a theme that says nothing of brightness can be told
  // from one that asks for full brightness.
  if (keys.has("brightness")) theme.brightness = keys.number("brightness", kFullBrightness);
  // A wallpaper fills the canvas without being distorted.
  const FitMode fit = keys.fit("background_fit", FitMode::Cover);
  if (const auto picture = keys.openPicture("background_picture")) {
    theme.backgroundPicture =
        keys.picture("background_picture", *picture, theme.width, theme.height, fit);
  }
  // Each kind's read gets the theme as filled so far: the canvas size has to be set before this
  // loop, and the sources are still empty in it.
  if (const toml::array* widgets = keys.tables("widget")) {
    for (const toml::node& w : *widgets)
      theme.widgets.push_back(ReadWidget(*w.as_table(), theme, themeFile));
  }
  if (const toml::array* sources = keys.tables("source")) {
    theme.sources = ReadThemeSources(*sources, themeFile);
  }
  theme.pictureFiles = themeFile.pictureFiles;
  return theme;
}

}  // namespace

std::set<std::string> Theme::sensors() const {
  std::set<std::string> names;
  for (const Widget& w : widgets) {
    for (const std::string& name : w.shows.sensors()) names.insert(name);
  }
  return names;
}

bool Theme::runsCommands() const {
  for (const UserSource& source : sources) {
    if (source.kind == UserSource::Kind::Command) return true;
  }
  return false;
}

Theme ParseTheme(const std::string& text, const std::string& file, const std::string& baseDir) {
  ThemeFile themeFile{file, baseDir, 0, {}};
  return ReadTheme(ParseToml(text, file), themeFile);
}

Theme LoadTheme(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  // A bare "my.toml" has no parent folder, so its pictures are found relative to "."; "/a/my.toml"
  // gives "/a".
  ThemeFile themeFile{path, dir.empty() ? "." : dir, 0, {}};
  return ReadTheme(ParseTomlFile(path), themeFile);
}

}  // namespace tevcli
