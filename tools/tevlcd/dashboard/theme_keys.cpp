#include "dashboard/theme_keys.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>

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
constexpr std::uint64_t kBytesAPictureKeepsAPixel = 3 + 4;

std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

KeyReader::KeyReader(const toml::table& table, std::vector<ThemeKey> keys, std::string what,
                     ThemeFile& theme, FormatString* shows)
    : table_(table), keys_(std::move(keys)), what_(std::move(what)), theme_(theme), shows_(shows) {}

void KeyReader::failAt(const toml::source_region& where, const std::string& what,
                       std::size_t columnOffset) const {
  throw ToolError(theme_.file + ":" + std::to_string(where.begin.line) + ":" +
                  std::to_string(where.begin.column + columnOffset) + ": " + what);
}

void KeyReader::fail(const char* key, const std::string& what) const {
  failAt(table_.get(key)->source(), what);
}

void KeyReader::failTable(const std::string& what) const { failAt(table_.source(), what); }

void KeyReader::requireKeys() const {
  for (const ThemeKey& key : keys_) {
    if (key.required && !has(key.name)) failTable(what_ + " needs " + key.name);
  }
}

void KeyReader::refuseUnknownKeys() const {
  for (const auto& [key, node] : table_) {
    bool known = false;
    for (const ThemeKey& k : keys_) known = known || key.str() == k.name;
    if (known) continue;
    std::string list;
    for (const ThemeKey& k : keys_) list += (list.empty() ? "" : ", ") + std::string(k.name);
    failAt(key.source(),
           "unknown key '" + std::string(key.str()) + "' in " + what_ + "; the keys are " + list);
  }
}

const ThemeKey& KeyReader::describe(const char* key, KeyType type) const {
  for (const ThemeKey& k : keys_) {
    if (std::string_view(k.name) == key && k.type == type) return k;
  }
  throw std::logic_error(std::string("no key ") + key + " of that type in " + what_);
}

const toml::node* KeyReader::node(const char* key, KeyType type) const {
  describe(key, type);
  const toml::node* node = table_.get(key);
  if (node == nullptr) return nullptr;
  const std::string name(key);
  switch (type) {
    case KeyType::Number:
      if (!node->is_number() || !node->value<double>()) {
        failAt(node->source(), name + " must be a number");
      }
      break;
    case KeyType::String:
    case KeyType::Text:
    case KeyType::Sensor:
      if (!node->is_string()) failAt(node->source(), name + " must be a string");
      break;
    case KeyType::Colour:
      if (!node->is_string()) {
        failAt(node->source(), name + " must be \"#rrggbb\" or one of " + ColourNames());
      }
      break;
    case KeyType::Boolean:
      if (!node->is_boolean()) failAt(node->source(), name + " must be true or false");
      break;
    case KeyType::Picture:
      if (!node->is_string()) failAt(node->source(), "a picture is given by its file name");
      break;
    case KeyType::Tables: {
      const toml::array* list = node->as_array();
      if (list == nullptr || !list->is_array_of_tables()) {
        failAt(node->source(),
               name + " must be an array of tables: write each as [[" + name + "]]");
      }
      break;
    }
  }
  return node;
}

double KeyReader::number(const char* key, double fallback) const {
  const ThemeKey& k = describe(key, KeyType::Number);
  return number(key, fallback, k.least, k.most);
}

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

std::string KeyReader::string(const char* key, const std::string& fallback) const {
  const toml::node* node = this->node(key, KeyType::String);
  return node == nullptr ? fallback : std::string(*node->value<std::string_view>());
}

FormatString KeyReader::text(const char* key) const {
  FormatString format;
  const toml::node* node = this->node(key, KeyType::Text);
  if (node == nullptr) return format;
  const std::string text(*node->value<std::string_view>());
  if (const auto error = ParseFormat(text, format)) {
    // The string's first character is one column after its opening quote.
    failAt(node->source(), error->message, error->offset + 1);
  }
  if (const std::size_t n = Characters(text); n > kLongestText) {
    failAt(node->source(), "a text holds at most " + std::to_string(kLongestText) +
                               " characters; this one has " + std::to_string(n));
  }
  if (const std::size_t n = LinesShown(format); n > kMostLines) {
    failAt(node->source(), "a text shows at most " + std::to_string(kMostLines) +
                               " lines; this one has " + std::to_string(n));
  }
  if (shows_ != nullptr) {
    shows_->pieces.insert(shows_->pieces.end(), format.pieces.begin(), format.pieces.end());
  }
  return format;
}

std::string KeyReader::sensor(const char* key) const {
  const toml::node* node = this->node(key, KeyType::Sensor);
  if (node == nullptr) return {};
  std::string name(*node->value<std::string_view>());
  if (name.empty() || name.find_first_of(" {}") != std::string::npos) {
    failAt(node->source(), "'" + name + "' is not a sensor name");
  }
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
  if (path.is_relative()) path = std::filesystem::path(theme_.baseDir) / path;
  theme_.pictureFiles.push_back(path.string());
  try {
    return OpenPicture(path.string());
  } catch (const ToolError& error) {
    failAt(node->source(), error.what());
  }
}

std::shared_ptr<const RgbImage> KeyReader::picture(const char* key, const Picture& source,
                                                   double width, double height) const {
  const auto [ownWidth, ownHeight] = SeenSize(source.header);
  const int decodedWidth = std::min(ownWidth, int(std::ceil(width)));
  const int decodedHeight = std::min(ownHeight, int(std::ceil(height)));
  theme_.pictureBytes +=
      std::uint64_t(decodedWidth) * std::uint64_t(decodedHeight) * kBytesAPictureKeepsAPixel;
  if (theme_.pictureBytes > kThemePictureBytes) {
    fail(key, "'" + source.name + "' drawn " + std::to_string(decodedWidth) + " x " +
                  std::to_string(decodedHeight) + " brings the theme's pictures to " +
                  std::to_string(theme_.pictureBytes / 1'000'000) + " MB, more than the " +
                  std::to_string(kThemePictureBytes / 1'000'000) +
                  " MB a theme's pictures may hold; give it a smaller width and height");
  }
  try {
    return std::make_shared<const RgbImage>(
        PictureStretchedTo(source, decodedWidth, decodedHeight));
  } catch (const ToolError& error) {
    fail(key, error.what());
  }
}

const toml::array* KeyReader::tables(const char* key) const {
  const toml::node* node = this->node(key, KeyType::Tables);
  return node == nullptr ? nullptr : node->as_array();
}

}  // namespace tevcli
