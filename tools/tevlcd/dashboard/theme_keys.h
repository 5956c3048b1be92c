// The keys of a theme's tables, described as data, and the reader that
// takes each key by its description: its type, its range, whether it must
// be there, and a message at the key's line and column for a mistake.
#pragma once

#include <toml++/toml.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dashboard/format_string.h"
#include "pictures/image_fit.h"
#include "pictures/picture_decoders.h"
#include "pictures/rgb_image.h"

namespace tevcli {

// The largest canvas a theme may have, and the farthest a widget may stand.
constexpr double kLargestCanvas = 4096;

enum class KeyType {
  Number,        // within [least, most]
  String,        // any text
  Text,          // text with sensor values in braces (see format_string.h)
  Sensor,        // a sensor's name
  Colour,        // "#rrggbb" or a colour's name
  Boolean,       // true or false
  Picture,       // a picture's file name, relative to the theme
  Tables,        // an array of tables, [[key]]
  ValueColours,  // an array of [value, colour] pairs, the values rising
  Strings,       // an array of strings, not empty
};

// One pair of a ValueColours key: a number and its colour.
struct ValueColour {
  double value = 0;
  Rgb colour;
};

struct ThemeKey {
  const char* name;
  KeyType type;
  bool required = false;
  // For a number: the values it may take. A kind may narrow them where
  // they depend on another key or on the canvas.
  double least = 0;
  double most = 0;
};

// A picture fitted into the box it is drawn in: decoded at the size it is
// drawn (at most its own, which the renderer then scales up), and where in
// the box it stands.
struct PlacedPicture {
  std::shared_ptr<const RgbImage> image;
  BoxPlace place;
};

// The theme being read: what messages call its file, where the pictures it
// names are found, and what those decoded so far hold.
struct ThemeFile {
  std::string file;
  std::string baseDir;
  std::uint64_t pictureBytes = 0;
  std::vector<std::string> pictureFiles;  // every picture opened, as its path
};

// Reads one table by its keys. Every getter throws ToolError
// "FILE:LINE:COLUMN: what is wrong" for a value that does not fit its key.
class KeyReader {
 public:
  // `what` is how messages name the table: "the theme", "a bar widget".
  // The sensors and texts that Sensor and Text keys name are added to
  // `shows`, when given.
  KeyReader(const toml::table& table, std::vector<ThemeKey> keys, std::string what,
            ThemeFile& theme, FormatString* shows = nullptr);

  // The first required key that is missing, in the order of the keys.
  void requireKeys() const;
  // A key that is none of the keys; the message lists them.
  void refuseUnknownKeys() const;

  bool has(const char* key) const { return table_.get(key) != nullptr; }
  // A number in the key's range, or in a narrower one.
  double number(const char* key, double fallback) const;
  double number(const char* key, double fallback, double least, double most) const;
  std::string string(const char* key, const std::string& fallback = {}) const;
  FormatString text(const char* key) const;
  std::string sensor(const char* key) const;
  Rgb colour(const char* key, Rgb fallback) const;
  std::optional<Rgb> colour(const char* key) const;
  bool boolean(const char* key, bool fallback) const;
  // A String key that names a fit: "contain", "cover" or "stretch".
  FitMode fit(const char* key, FitMode fallback) const;
  // A Number key that is a turn: 0, 90, 180 or 270; nullopt when not given.
  std::optional<int> rightAngle(const char* key) const;
  // The picture the key names, its header read and accepted; nullopt when
  // not given.
  std::optional<Picture> openPicture(const char* key) const;
  // That picture decoded once, at the size it is drawn on the canvas (at
  // its own size when it is drawn larger, which the renderer then scales
  // up), within what the theme's pictures may hold.
  std::shared_ptr<const RgbImage> picture(const char* key, const Picture& source, double width,
                                          double height) const;
  // That picture fitted into a `width` x `height` box as `fit` says.
  PlacedPicture picture(const char* key, const Picture& source, double width, double height,
                        FitMode fit) const;
  const toml::array* tables(const char* key) const;         // null when not given
  std::vector<std::string> strings(const char* key) const;  // empty when not given
  // The pairs in the order given, each value within the key's range and
  // above the one before; empty when not given.
  std::vector<ValueColour> valueColours(const char* key) const;

  // A mistake in the key's value, or in the table as a whole.
  [[noreturn]] void fail(const char* key, const std::string& what) const;
  [[noreturn]] void failTable(const std::string& what) const;

  const std::string& what() const { return what_; }

 private:
  [[noreturn]] void failAt(const toml::source_region& where, const std::string& what,
                           std::size_t columnOffset = 0) const;
  // The picture decoded at this size, fitted as `fit` says, and counted
  // against what the theme's pictures may hold.
  std::shared_ptr<const RgbImage> decoded(const char* key, const Picture& source, int decodedWidth,
                                          int decodedHeight, FitMode fit) const;
  const ThemeKey& describe(const char* key, KeyType type) const;
  // The key's node when given, checked to be of its type.
  const toml::node* node(const char* key, KeyType type) const;

  const toml::table& table_;
  std::vector<ThemeKey> keys_;
  std::string what_;
  ThemeFile& theme_;
  FormatString* shows_;
};

}  // namespace tevcli
