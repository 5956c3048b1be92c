/*
 * Turns the values of one TOML table into checked C++ values, guided by a list of ThemeKey
 * descriptions. The getters fetch their value through node(), which confirms with describe() that
 * the key is declared with that type and then tests the TOML type; each getter adds its own checks
 * of range or form. Mistakes in the theme end in failAt(), which throws ToolError with file, line
 * and column. Though the methods are const, they write through references: pictures add to the
 * byte count and file list of the shared ThemeFile, and texts and sensors add to the caller's list
 * of pieces.
 */
#include "dashboard/theme_keys.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "floor/toml_text.h"
#include "floor/tool_error.h"
#include "pictures/colour.h"
#include "pictures/panel_picture.h"

namespace tevcli {
namespace {

// What one text may hold: pango's layout of a text takes time that grows
// faster than its length (with its lines, and with the marks on one letter),
// and a frame must stay short.
constexpr std::size_t kLongestText = 1024;  // characters, as written
constexpr std::size_t kMostLines = 64;

// What the pictures of one theme may hold, drawn at their sizes: each pixel
// kept as the theme's RGB and again in the renderer's surface.
constexpr std::uint64_t kThemePictureBytes = 256'000'000;
// Three bytes of RGB and four of the surface, so a picture decoded at 1000 x 1000 counts as
// 7,000,000 bytes.
constexpr std::uint64_t kBytesAPictureKeepsAPixel = 3 + 4;

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: a letter
// stored in two bytes counts once. A combining mark is a character of its own here.
std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

// The table and the ThemeFile are held by reference and `shows` by pointer, so they must outlive
// the reader. The keys and the name are its own.
KeyReader::KeyReader(const toml::table& table, std::vector<ThemeKey> keys, std::string what,
                     ThemeFile& theme, FormatString* shows)
    : table_(table), keys_(std::move(keys)), what_(std::move(what)), theme_(theme), shows_(shows) {}

// `columnOffset` moves the reported column to the right of where the region begins, for a mistake
// inside a string.
void KeyReader::failAt(const toml::source_region& where, const std::string& what,
                       std::size_t columnOffset) const {
  throw ToolError(theme_.file + ":" + std::to_string(where.begin.line) + ":" +
                  std::to_string(where.begin.column + columnOffset) + ": " + what);
}

// The key must be in the table, since its node is dereferenced without a test. For a key that may
// be missing, use failTable().
void KeyReader::fail(const char* key, const std::string& what) const {
  failAt(table_.get(key)->source(), what);
}

void KeyReader::failTable(const std::string& what) const { failAt(table_.source(), what); }

// The getters return a fallback or an empty value for a missing key and don't look at `required`,
// so this has to be called to enforce it. A missing key has no position, so the message points at
// the table.
void KeyReader::requireKeys() const {
  for (const ThemeKey& key : keys_) {
    if (key.required && !has(key.name)) failTable(what_ + " needs " + key.name);
  }
}

// Throws at the first unknown key met, so one mistake is reported at a time.
void KeyReader::refuseUnknownKeys() const {
  for (const auto& [key, node] : table_) {
    bool known = false;
    for (const ThemeKey& k : keys_) known = known || key.str() == k.name;
    if (known) continue;
    std::string list;
    for (const ThemeKey& k : keys_) list += (list.empty() ? "" : ", ") + std::string(k.name);
    const std::string unknown = "'" + std::string(key.str()) + "' in " + what_;
    // A key that can be read as a dotted one gets a message that also says how TOML reads it,
    // because the name in the table may not look like what was typed.
    if (const auto dotted = ReadAsDottedKey(key.str(), node)) {
      failAt(key.source(),
             HowTomlReads(*dotted) + ", an unknown key " + unknown + "; the keys are " + list);
    }
    failAt(key.source(), "unknown key " + unknown + "; the keys are " + list);
  }
}

// Finds a key by name and type together. A miss means that the calling code and its key list
// disagree, not that the theme is wrong, hence logic_error and not ToolError. The reference points
// into keys_ and lives as long as the reader.
const ThemeKey& KeyReader::describe(const char* key, KeyType type) const {
  for (const ThemeKey& k : keys_) {
    if (std::string_view(k.name) == key && k.type == type) return k;
  }
  throw std::logic_error(std::string("no key ") + key + " of that type in " + what_);
}

namespace {

// What is wrong with a value given for a key of `type`; empty when nothing.
std::string TypeMistake(const toml::node& node, KeyType type, const std::string& name) {
  switch (type) {
    case KeyType::Number:
      // Being a number isn't enough: value<double>() is empty for an integer too large for a
      // double to hold exactly, and number() dereferences the result untested.
      if (!node.is_number() || !node.value<double>()) return name + " must be a number";
      break;
    case KeyType::String:
    case KeyType::Text:
    case KeyType::Sensor:
      if (!node.is_string()) return name + " must be a string";
      break;
    case KeyType::Colour:
      if (!node.is_string()) return name + " must be \"#rrggbb\" or one of " + ColourNames();
      break;
    case KeyType::Boolean:
      if (!node.is_boolean()) return name + " must be true or false";
      break;
    case KeyType::Picture:
      if (!node.is_string()) return "a picture is given by its file name";
      break;
    case KeyType::ValueColours:
      if (!node.is_array()) {
        return name + " must be an array of [value, colour] pairs, such as " +
               "[[60, \"#ffcc00\"], [80, \"#ff3030\"]]";
      }
      break;
    case KeyType::Strings: {
      // An empty array is refused as well, so a caller of strings() that finds the key given can
      // count on a first item. The type of the items is checked in strings().
      const toml::array* list = node.as_array();
      if (list == nullptr || list->empty()) {
        return name + " must be an array of strings, such as [\"a\", \"b\"]";
      }
      break;
    }
    case KeyType::Tables: {
      const toml::array* list = node.as_array();
      // Past this test each element is a table, which lets code that walks the array use
      // as_table() without testing for null.
      if (list == nullptr || !list->is_array_of_tables()) {
        return name + " must be an array of tables: write each as [[" + name + "]]";
      }
      break;
    }
  }
  return {};
}

}  // namespace

const toml::node* KeyReader::node(const char* key, KeyType type) const {
  // Called only for its throw: a wrong name or type in the calling code shows up even when the
  // theme leaves the key out.
  describe(key, type);
  const toml::node* node = table_.get(key);
  // Null means not given, and the getters turn it into their fallback. A value of the wrong type
  // never returns null, it throws.
  if (node == nullptr) return nullptr;
  const std::string name(key);
  const std::string mistake = TypeMistake(*node, type, name);
  if (mistake.empty()) return node;
  // `font.size = 20` gives font a table, which reads as a mistake in its type.
  if (const auto dotted = ReadAsDottedKey(name, *node)) {
    failAt(node->source(), HowTomlReads(*dotted) + "; " + mistake);
  }
  failAt(node->source(), mistake);
}

// Takes the range from the key's description; the overload below does the work.
double KeyReader::number(const char* key, double fallback) const {
  const ThemeKey& k = describe(key, KeyType::Number);
  return number(key, fallback, k.least, k.most);
}

// The range applies to a value in the theme. The fallback is returned as it is, even when it lies
// outside.
double KeyReader::number(const char* key, double fallback, double least, double most) const {
  const toml::node* node = this->node(key, KeyType::Number);
  if (node == nullptr) return fallback;
  const double value = *node->value<double>();
  // NaN is in no range, and compares false with both ends of it.
  if (!(value >= least && value <= most)) {
    std::ostringstream range;
    range << key << " must be from " << least << " to " << most;
    // As TOML writes them.
    if (std::isnan(value)) range << ", not nan";
    if (std::isinf(value)) range << (value > 0 ? ", not inf" : ", not -inf");
    failAt(node->source(), range.str());
  }
  return value;
}

// The fallback stands in for a missing key only. A key given as "" returns "", which with the
// default fallback looks the same as a missing one.
std::string KeyReader::string(const char* key, const std::string& fallback) const {
  const toml::node* node = this->node(key, KeyType::String);
  return node == nullptr ? fallback : std::string(*node->value<std::string_view>());
}

FormatString KeyReader::text(const char* key) const {
  FormatString format;
  const toml::node* node = this->node(key, KeyType::Text);
  if (node == nullptr) return format;
  const std::string text(*node->value<std::string_view>());
  // Parsing comes first because the line count below needs the parsed pieces.
  if (const auto error = ParseFormat(text, format)) {
    // The string's first character is one column after its opening quote.
    failAt(node->source(), error->message, error->offset + 1);
  }
  // The length is that of the text as written, braces and sensor names included, not of what it
  // shows.
  if (const std::size_t n = Characters(text); n > kLongestText) {
    failAt(node->source(), "a text holds at most " + std::to_string(kLongestText) +
                               " characters; this one has " + std::to_string(n));
  }
  if (const std::size_t n = LinesShown(format); n > kMostLines) {
    failAt(node->source(), "a text shows at most " + std::to_string(kMostLines) +
                               " lines; this one has " + std::to_string(n));
  }
  // Reached only when the text has passed the checks above, so `shows` gets no pieces of a refused
  // text.
  if (shows_ != nullptr) {
    shows_->pieces.insert(shows_->pieces.end(), format.pieces.begin(), format.pieces.end());
  }
  return format;
}

std::string KeyReader::sensor(const char* key) const {
  const toml::node* node = this->node(key, KeyType::Sensor);
  if (node == nullptr) return {};
  std::string name(*node->value<std::string_view>());
  // Names with a space or a brace are refused, as braces mark the sensor values inside a text:
  // "cpu temp" fails, "cpu.temp" passes.
  if (name.empty() || name.find_first_of(" {}") != std::string::npos) {
    failAt(node->source(), "'" + name + "' is not a sensor name");
  }
  // Added as a piece with only its sensor set, so that one list covers the sensors of texts and of
  // Sensor keys alike.
  if (shows_ != nullptr) shows_->pieces.push_back(FormatPiece{{}, name, {}});
  return name;
}

std::optional<Rgb> KeyReader::colour(const char* key) const {
  const toml::node* node = this->node(key, KeyType::Colour);
  if (node == nullptr) return std::nullopt;
  const auto parsed = ParseColour(*node->value<std::string>());
  if (!parsed)
    failAt(node->source(), std::string(key) + " must be \"#rrggbb\" or one of " + ColourNames());
  return parsed;
}

// The fallback is for a missing key. A colour that can't be read has already thrown in the other
// overload.
Rgb KeyReader::colour(const char* key, Rgb fallback) const {
  return colour(key).value_or(fallback);
}

bool KeyReader::boolean(const char* key, bool fallback) const {
  const toml::node* node = this->node(key, KeyType::Boolean);
  return node == nullptr ? fallback : *node->value<bool>();
}

std::optional<Picture> KeyReader::openPicture(const char* key) const {
  const toml::node* node = this->node(key, KeyType::Picture);
  if (node == nullptr) return std::nullopt;
  std::filesystem::path path(*node->value<std::string>());
  // A relative name counts from the theme's base folder, not from the folder the tool was started
  // in.
  if (path.is_relative()) path = std::filesystem::path(theme_.baseDir) / path;
  // Noted before the opening, so the path is in the list even when OpenPicture throws. A picture
  // named by two keys is listed twice.
  theme_.pictureFiles.push_back(path.string());
  try {
    return OpenPicture(path.string());
  } catch (const ToolError& error) {
    // The ToolError knows nothing of the theme, so its message is thrown again with the position
    // of the key's value.
    failAt(node->source(), error.what());
  }
}

FitMode KeyReader::fit(const char* key, FitMode fallback) const {
  const toml::node* node = this->node(key, KeyType::String);
  if (node == nullptr) return fallback;
  const auto mode = FitModeNamed(*node->value<std::string>());
  if (!mode) failAt(node->source(), std::string(key) + " must be contain, cover or stretch");
  return *mode;
}

std::optional<int> KeyReader::rightAngle(const char* key) const {
  const ThemeKey& k = describe(key, KeyType::Number);
  // Asked first because 0 is itself a valid turn and couldn't serve as a mark for a missing key.
  if (!has(key)) return std::nullopt;
  const double degrees = number(key, 0, k.least, k.most);
  // The test for a whole number has to come before the cast, which would cut 90.5 down to 90 and
  // accept it.
  if (degrees != std::floor(degrees) || !IsRightAngle(static_cast<int>(degrees))) {
    fail(key, std::string(key) + " must be 0, 90, 180 or 270");
  }
  return static_cast<int>(degrees);
}

PlacedPicture KeyReader::picture(const char* key, const Picture& source, double width,
                                 double height, FitMode fit) const {
  const auto [ownWidth, ownHeight] = SeenSize(source.header);
  PlacedPicture placed;
  placed.place = PlaceInBox(ownWidth, ownHeight, width, height, fit);
  // Outside Cover the place is the size at which the whole picture is drawn, so the plain overload
  // can decode it. Either way decoded() runs once, and the picture is counted once.
  if (fit != FitMode::Cover) {
    placed.image = picture(key, source, placed.place.width, placed.place.height);
    return placed;
  }
  // The part of the picture that has the box's shape, decoded at the box's
  // size or, when the box is larger, at that part's own.
  const double shownWidth = std::min<double>(ownWidth, ownHeight * width / height);
  // For an 800 x 400 picture in a 1000 x 1000 box, shownWidth is min(800, 400) = 400 and the scale
  // 0.4, giving a decoded size of 400 x 400. In a 100 x 100 box the scale stops at 1 and the size
  // is 100 x 100.
  const double scale = std::min(1.0, shownWidth / width);
  placed.image = decoded(key, source, std::max(1, int(std::ceil(width * scale))),
                         std::max(1, int(std::ceil(height * scale))), FitMode::Cover);
  return placed;
}

std::shared_ptr<const RgbImage> KeyReader::picture(const char* key, const Picture& source,
                                                   double width, double height) const {
  const auto [ownWidth, ownHeight] = SeenSize(source.header);
  // Each side is rounded up and held to the picture's own: a picture 640 wide is decoded at 200
  // when drawn 199.5 wide and at 640 when drawn 900 wide. Stretch fills that size exactly, as the
  // proportions were settled by the caller.
  return decoded(key, source, std::min(ownWidth, int(std::ceil(width))),
                 std::min(ownHeight, int(std::ceil(height))), FitMode::Stretch);
}

std::shared_ptr<const RgbImage> KeyReader::decoded(const char* key, const Picture& source,
                                                   int decodedWidth, int decodedHeight,
                                                   FitMode fit) const {
  // The sum runs over all readers that share this ThemeFile, and a picture used twice counts
  // twice. The factors are widened before multiplying so that large sizes don't overflow an int.
  theme_.pictureBytes +=
      std::uint64_t(decodedWidth) * std::uint64_t(decodedHeight) * kBytesAPictureKeepsAPixel;
  // Tested before decoding, so that the memory isn't taken first. Two pictures of 4096 x 4096 come
  // to 234,881,024 bytes and pass; a third makes 352,321,536 and is refused as 352 MB.
  if (theme_.pictureBytes > kThemePictureBytes) {
    fail(key, "'" + source.name + "' drawn " + std::to_string(decodedWidth) + " x " +
                  std::to_string(decodedHeight) + " brings the theme's pictures to " +
                  std::to_string(theme_.pictureBytes / 1'000'000) + " MB, more than the " +
                  std::to_string(kThemePictureBytes / 1'000'000) +
                  " MB a theme's pictures may hold; give it a smaller width and height");
  }
  try {
    return std::make_shared<const RgbImage>(
        PanelPicture(source, decodedWidth, decodedHeight, Framing{fit, 0, Rgb{}}));
  } catch (const ToolError& error) {
    fail(key, error.what());
  }
}

// The array belongs to the table given to the constructor and lives no longer than that.
const toml::array* KeyReader::tables(const char* key) const {
  const toml::node* node = this->node(key, KeyType::Tables);
  return node == nullptr ? nullptr : node->as_array();
}

std::vector<std::string> KeyReader::strings(const char* key) const {
  std::vector<std::string> list;
  const toml::node* node = this->node(key, KeyType::Strings);
  if (node == nullptr) return list;
  // Only the type of each item is checked. An empty string is let through, and the caller must
  // refuse it if it matters.
  for (const toml::node& item : *node->as_array()) {
    if (!item.is_string())
      failAt(item.source(), "each item of " + std::string(key) + " must be a string");
    list.emplace_back(*item.value<std::string_view>());
  }
  return list;
}

std::vector<ValueColour> KeyReader::valueColours(const char* key) const {
  const ThemeKey& k = describe(key, KeyType::ValueColours);
  const toml::node* node = this->node(key, KeyType::ValueColours);
  std::vector<ValueColour> pairs;
  // An empty array passes the type check too, so it gives the same empty list as a missing key.
  if (node == nullptr) return pairs;
  const std::string name(key);
  for (const toml::node& element : *node->as_array()) {
    const toml::array* pair = element.as_array();
    // The size is tested before the items are indexed.
    if (pair == nullptr || pair->size() != 2 || !(*pair)[0].is_number() ||
        !(*pair)[1].is_string()) {
      failAt(element.source(),
             "each of " + name + " is a value and its colour, such as [60, \"#ffcc00\"]");
    }
    const toml::node& number = (*pair)[0];
    const double value = *number.value<double>();
    // Written as a negation so that NaN, which fails both comparisons, is refused.
    if (!(value >= k.least && value <= k.most)) {
      std::ostringstream range;
      range << "a value of " << name << " must be from " << k.least << " to " << k.most;
      if (std::isnan(value)) range << ", not nan";
      if (std::isinf(value)) range << (value > 0 ? ", not inf" : ", not -inf");
      failAt(number.source(), range.str());
    }
    // Strictly rising: 60 then 80 passes, 60 then 60 doesn't. Comparing with the last pair is
    // enough, as the earlier ones are already in order.
    if (!pairs.empty() && !(value > pairs.back().value)) {
      std::ostringstream order;
      order << "the values of " << name << " must rise from one to the next: " << value
            << " comes after " << pairs.back().value;
      failAt(number.source(), order.str());
    }
    const auto colour = ParseColour(*(*pair)[1].value<std::string>());
    if (!colour) {
      failAt((*pair)[1].source(),
             "a colour of " + name + " must be \"#rrggbb\" or one of " + ColourNames());
    }
    pairs.push_back(ValueColour{value, *colour});
  }
  return pairs;
}

}  // namespace tevcli
