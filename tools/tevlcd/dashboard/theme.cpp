#include "dashboard/theme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>

#include "cli/toml_text.h"
#include "cli/tool_error.h"
#include "pictures/colour.h"
#include "pictures/file_bytes.h"
#include "pictures/panel_picture.h"

namespace tevcli {
namespace {

constexpr double kLongestInterval = 3600;
constexpr double kShortestInterval = 0.05;
constexpr double kLargestCanvas = 4096;
constexpr double kLongestHistory = 3600;
// What one text may hold: pango's layout of a text takes time that grows
// faster than its length (with its lines, and with the marks on one letter),
// and a frame must stay short.
constexpr std::size_t kLongestText = 1024;  // characters, as written
constexpr std::size_t kMostLines = 64;

std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}
// What the pictures of one theme may hold, drawn at their sizes: each pixel
// kept as the theme's RGB and again in the renderer's surface.
constexpr std::uint64_t kThemePictureBytes = 256'000'000;
constexpr std::uint64_t kBytesAPictureKeepsAPixel = 3 + 4;

class ThemeReader {
 public:
  ThemeReader(std::string file, std::string baseDir)
      : file_(std::move(file)), baseDir_(std::move(baseDir)) {}

  [[noreturn]] void fail(const toml::source_region& where, const std::string& what,
                         std::size_t columnOffset = 0) const {
    throw ToolError(file_ + ":" + std::to_string(where.begin.line) + ":" +
                    std::to_string(where.begin.column + columnOffset) + ": " + what);
  }

  Theme read(const toml::table& root) {
    Theme theme;
    theme.file = file_;
    checkKeys(root, "the theme",
              {"width", "height", "interval", "background", "background_picture", "widget"});
    theme.width = number(root, "width", theme.width, 1, kLargestCanvas);
    theme.height = number(root, "height", theme.height, 1, kLargestCanvas);
    theme.interval = number(root, "interval", theme.interval, kShortestInterval, kLongestInterval);
    theme.background = colour(root, "background", theme.background);
    if (const toml::node* picture = root.get("background_picture")) {
      theme.backgroundPicture =
          this->picture(*picture, openPicture(*picture), theme.width, theme.height);
    }
    if (const toml::node* widgets = root.get("widget")) {
      const toml::array* list = widgets->as_array();
      if (list == nullptr || !list->is_array_of_tables()) {
        fail(widgets->source(), "widget must be an array of tables: write each as [[widget]]");
      }
      for (const toml::node& w : *list)
        theme.widgets.push_back(widget(*w.as_table(), theme.height));
    }
    return theme;
  }

 private:
  void checkKeys(const toml::table& table, const std::string& what,
                 const std::vector<std::string>& known) const {
    for (const auto& [key, node] : table) {
      bool found = false;
      for (const std::string& k : known) found = found || k == key.str();
      if (found) continue;
      std::string list;
      for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
      fail(key.source(),
           "unknown key '" + std::string(key.str()) + "' in " + what + "; the keys are " + list);
    }
  }

  double number(const toml::table& table, const char* key, double fallback, double least,
                double most) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) return fallback;
    const auto value = node->value<double>();
    if (!value || !node->is_number()) fail(node->source(), std::string(key) + " must be a number");
    // NaN is in no range, and compares false with both ends of it.
    if (!(*value >= least && *value <= most)) {
      std::ostringstream range;
      range << key << " must be from " << least << " to " << most;
      // As TOML writes them.
      if (std::isnan(*value)) range << ", not nan";
      if (std::isinf(*value)) range << (*value > 0 ? ", not inf" : ", not -inf");
      fail(node->source(), range.str());
    }
    return *value;
  }

  std::string string(const toml::table& table, const char* key) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) return {};
    if (!node->is_string()) fail(node->source(), std::string(key) + " must be a string");
    return std::string(*node->value<std::string_view>());
  }

  const toml::node& required(const toml::table& table, const char* key,
                             const std::string& what) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) fail(table.source(), what + " needs " + key);
    return *node;
  }

  Rgb colour(const toml::table& table, const char* key, Rgb fallback) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) return fallback;
    const auto text = node->value<std::string>();
    const auto parsed = text ? ParseColour(*text) : std::nullopt;
    if (!node->is_string() || !parsed) {
      fail(node->source(), std::string(key) + " must be \"#rrggbb\" or one of " + ColourNames());
    }
    return *parsed;
  }

  // The picture named at `node`, its header read and accepted.
  Picture openPicture(const toml::node& node) const {
    if (!node.is_string()) fail(node.source(), "a picture is given by its file name");
    std::filesystem::path path(*node.value<std::string>());
    if (path.is_relative()) path = std::filesystem::path(baseDir_) / path;
    try {
      return OpenPicture(path.string());
    } catch (const ToolError& error) {
      fail(node.source(), error.what());
    }
  }

  // The picture decoded once, at the size it is drawn on the canvas (at its
  // own size when it is drawn larger, which the renderer then scales up),
  // within what the theme's pictures may hold.
  std::shared_ptr<const RgbImage> picture(const toml::node& node, const Picture& source,
                                          double width, double height) const {
    const auto [ownWidth, ownHeight] = SeenSize(source.header);
    const int decodedWidth = std::min(ownWidth, int(std::ceil(width)));
    const int decodedHeight = std::min(ownHeight, int(std::ceil(height)));
    const std::uint64_t bytes =
        std::uint64_t(decodedWidth) * std::uint64_t(decodedHeight) * kBytesAPictureKeepsAPixel;
    pictureBytes_ += bytes;
    if (pictureBytes_ > kThemePictureBytes) {
      fail(node.source(),
           "'" + source.name + "' drawn " + std::to_string(decodedWidth) + " x " +
               std::to_string(decodedHeight) + " brings the theme's pictures to " +
               std::to_string(pictureBytes_ / 1'000'000) + " MB, more than the " +
               std::to_string(kThemePictureBytes / 1'000'000) +
               " MB a theme's pictures may hold; give it a smaller width and height");
    }
    try {
      return std::make_shared<const RgbImage>(
          PictureStretchedTo(source, decodedWidth, decodedHeight));
    } catch (const ToolError& error) {
      fail(node.source(), error.what());
    }
  }

  // `canvasHeight` bounds a text's size: a letter taller than the canvas
  // shows nothing more, and each one drawn costs its size squared in memory.
  Widget widget(const toml::table& table, double canvasHeight) const {
    static const std::map<std::string, Widget::Kind> kinds = {
        {"text", Widget::Kind::Text},       {"bar", Widget::Kind::Bar},
        {"ring", Widget::Kind::Ring},       {"graph", Widget::Kind::Graph},
        {"picture", Widget::Kind::Picture}, {"clock", Widget::Kind::Clock}};
    const toml::node& typeNode = required(table, "type", "a widget");
    const std::string type = string(table, "type");
    const auto kind = kinds.find(type);
    if (kind == kinds.end()) {
      fail(typeNode.source(), "unknown widget type '" + type +
                                  "'; the types are text, bar, ring, graph, picture, clock");
    }
    Widget w;
    w.kind = kind->second;
    const std::string what = "a " + type + " widget";
    const std::vector<std::string> common = {"type", "x", "y", "color"};
    std::vector<std::string> keys = common;
    const auto allow = [&keys](std::initializer_list<const char*> more) {
      keys.insert(keys.end(), more.begin(), more.end());
    };
    w.x = number(table, "x", 0, -kLargestCanvas, kLargestCanvas);
    w.y = number(table, "y", 0, -kLargestCanvas, kLargestCanvas);
    w.color = colour(table, "color", w.color);
    w.background = table.get("background") ? std::optional<Rgb>(colour(table, "background", {}))
                                           : std::nullopt;
    switch (w.kind) {
      case Widget::Kind::Text: {
        allow({"text", "font", "size", "align"});
        const toml::node& textNode = required(table, "text", what);
        const std::string text = string(table, "text");
        if (const auto error = ParseFormat(text, w.text)) {
          // The string's first character is one column after its opening quote.
          fail(textNode.source(), error->message, error->offset + 1);
        }
        if (const std::size_t n = Characters(text); n > kLongestText) {
          fail(textNode.source(), "a text holds at most " + std::to_string(kLongestText) +
                                      " characters; this one has " + std::to_string(n));
        }
        if (const std::size_t n = LinesShown(w.text); n > kMostLines) {
          fail(textNode.source(), "a text shows at most " + std::to_string(kMostLines) +
                                      " lines; this one has " + std::to_string(n));
        }
        if (table.get("font")) w.font = string(table, "font");
        w.size = number(table, "size", std::min(w.size, canvasHeight), 1, canvasHeight);
        const std::string align = string(table, "align");
        if (align == "center" || align == "centre") {
          w.align = Align::Centre;
        } else if (align == "right") {
          w.align = Align::Right;
        } else if (!align.empty() && align != "left") {
          fail(table.get("align")->source(), "align must be left, center or right");
        }
        break;
      }
      case Widget::Kind::Bar:
      case Widget::Kind::Graph:
        allow({"width", "height", "sensor", "min", "max", "background"});
        if (w.kind == Widget::Kind::Graph) allow({"seconds"});
        required(table, "width", what);
        required(table, "height", what);
        w.width = number(table, "width", 0, 1, kLargestCanvas);
        w.height = number(table, "height", 0, 1, kLargestCanvas);
        w.seconds = number(table, "seconds", w.seconds, 1, kLongestHistory);
        gauge(table, what, w);
        break;
      case Widget::Kind::Ring:
        allow({"radius", "thickness", "sensor", "min", "max", "background"});
        required(table, "radius", what);
        w.radius = number(table, "radius", 0, 1, kLargestCanvas);
        w.thickness = number(table, "thickness", w.radius / 5, 1, w.radius);
        gauge(table, what, w);
        break;
      case Widget::Kind::Picture: {
        allow({"file", "width", "height"});
        const toml::node& file = required(table, "file", what);
        const Picture source = openPicture(file);
        const auto [ownWidth, ownHeight] = SeenSize(source.header);
        w.width = number(table, "width", ownWidth, 1, kLargestCanvas);
        w.height = number(table, "height", ownHeight, 1, kLargestCanvas);
        w.picture = picture(file, source, w.width, w.height);
        break;
      }
      case Widget::Kind::Clock:
        allow({"radius", "background", "seconds_hand"});
        required(table, "radius", what);
        w.radius = number(table, "radius", 0, 1, kLargestCanvas);
        if (const toml::node* hand = table.get("seconds_hand")) {
          if (!hand->is_boolean()) fail(hand->source(), "seconds_hand must be true or false");
          w.secondHand = *hand->value<bool>();
        }
        break;
    }
    checkKeys(table, what, keys);
    return w;
  }

  void gauge(const toml::table& table, const std::string& what, Widget& w) const {
    required(table, "sensor", what);
    w.sensor = string(table, "sensor");
    if (w.sensor.empty() || w.sensor.find_first_of(" {}") != std::string::npos) {
      fail(table.get("sensor")->source(), "'" + w.sensor + "' is not a sensor name");
    }
    w.min = number(table, "min", w.min, -1e9, 1e9);
    w.max = number(table, "max", w.max, -1e9, 1e9);
    if (w.max <= w.min) fail(table.source(), what + " needs min below max");
  }

  std::string file_;
  std::string baseDir_;
  mutable std::uint64_t pictureBytes_ = 0;  // what the pictures decoded so far hold
};

}  // namespace

std::set<std::string> Theme::sensors() const {
  std::set<std::string> names;
  for (const Widget& w : widgets) {
    if (!w.sensor.empty()) names.insert(w.sensor);
    for (const std::string& name : w.text.sensors()) names.insert(name);
  }
  return names;
}

Theme ParseTheme(const std::string& text, const std::string& file, const std::string& baseDir) {
  return ThemeReader(file, baseDir).read(ParseToml(text, file));
}

Theme LoadTheme(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  return ThemeReader(path, dir.empty() ? "." : dir).read(ParseTomlFile(path));
}

}  // namespace tevcli
