#include "floor/toml_text.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <vector>

#include "floor/file_bytes.h"
#include "floor/tool_error.h"

namespace tevcli {
namespace {

// A theme or a values file is a few kilobytes; this keeps a wrong file
// named by mistake from being read into memory whole.
constexpr std::size_t kLargestTomlBytes = 16u << 20;

std::string Where(const std::string& file, std::size_t line, std::size_t column) {
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// Looks through TOML text for how deep what it builds nests, without
// building it: each table header and each key counts its dotted parts from
// the root or from the inline table it is in, and each inline array or
// table one more than what holds it. Strings and comments are stepped over.
// It is a bound, not a parser: text that is not TOML is left to toml++.
class NestingScan {
 public:
  explicit NestingScan(const std::string& text) : text_(text) {}

  // The byte offset at which the nesting first passes `deepest`, if it does.
  std::optional<std::size_t> firstTooDeep(int deepest) {
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '\n') {
        ++i_;
        if (open_.empty()) startStatement();
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
        continue;
      }
      if (c == '#') {
        while (i_ < text_.size() && text_[i_] != '\n') ++i_;
        continue;
      }
      const bool lineStart = atLineStart_;
      atLineStart_ = false;
      if (c == '"' || c == '\'') {
        skipString(c);
        continue;
      }
      const std::size_t at = i_++;
      if (c == '[' && lineStart && open_.empty()) {
        if (header() > deepest) return at;
        continue;
      }
      if (c == '[' || c == '{') {
        const int depth = containerDepth() + 1;
        if (depth > deepest) return at;
        open_.push_back({depth, c == '{'});
        if (c == '{') startKey();
        continue;
      }
      if (c == ']' || c == '}') {
        if (!open_.empty()) open_.pop_back();
        inKey_ = false;
        continue;
      }
      if (c == ',' && !open_.empty() && open_.back().table) {
        startKey();
        continue;
      }
      if (c == '=' && inKey_) {
        inKey_ = false;
        valueDepth_ = base() + keyParts_;
        if (valueDepth_ > deepest) return at;
        continue;
      }
      if (c == '.' && inKey_ && base() + ++keyParts_ > deepest) return at;
    }
    return std::nullopt;
  }

 private:
  struct Open {
    int depth;
    bool table;  // an inline table, whose entries are keys
  };

  void startStatement() {
    atLineStart_ = true;
    startKey();
  }
  void startKey() {
    inKey_ = true;
    keyParts_ = 1;
  }

  // The depth of the table a key is in.
  int base() const { return open_.empty() ? tableDepth_ : open_.back().depth; }

  // The depth of what an inline array or table opened here would be in.
  int containerDepth() const {
    if (!open_.empty() && !open_.back().table) return open_.back().depth;
    return valueDepth_;
  }

  // A [table] or [[array of tables]] header, after its first '['; its depth.
  int header() {
    const bool array = i_ < text_.size() && text_[i_] == '[';
    int parts = 1;
    while (i_ < text_.size() && text_[i_] != ']' && text_[i_] != '\n') {
      const char c = text_[i_];
      if (c == '"' || c == '\'') {
        skipString(c);
        continue;
      }
      if (c == '.') ++parts;
      ++i_;
    }
    tableDepth_ = parts + (array ? 1 : 0);
    // What follows on the line is a comment or a mistake, not a key.
    inKey_ = false;
    return tableDepth_;
  }

  // A string from its opening quote: basic or literal, on one line or many.
  void skipString(char quote) {
    const bool multiline = text_.compare(i_, 3, std::string(3, quote)) == 0;
    i_ += multiline ? 3 : 1;
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '\\' && quote == '"') {
        i_ += 2;
        continue;
      }
      if (c == '\n' && !multiline) return;  // unterminated: toml++ says so
      if (c == quote && (!multiline || text_.compare(i_, 3, std::string(3, quote)) == 0)) {
        i_ += multiline ? 3 : 1;
        return;
      }
      ++i_;
    }
  }

  const std::string& text_;
  std::size_t i_ = 0;
  bool atLineStart_ = true;
  bool inKey_ = true;
  int keyParts_ = 1;
  int tableDepth_ = 0;
  int valueDepth_ = 0;
  std::vector<Open> open_;
};

// How long a value a message about a dotted key repeats.
constexpr std::size_t kLongestValueShown = 40;

// A basic string of TOML: "text".
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// A part of a dotted key as TOML would have it written: bare when it may be.
std::string KeyPart(std::string_view part) {
  const bool bare = !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
  return bare ? std::string(part) : Quoted(part);
}

}  // namespace

std::optional<DottedKey> ReadAsDottedKey(std::string_view key, const toml::node& node) {
  std::vector<std::string_view> parts{key};
  const toml::node* at = &node;
  while (const toml::table* table = at->as_table()) {
    if (table->is_inline() || table->empty()) break;
    const auto first = table->begin();
    parts.push_back(first->first.str());
    at = &first->second;
  }
  if (parts.size() < 2 || (at->is_table() && !at->as_table()->is_inline())) return std::nullopt;
  DottedKey dotted;
  std::string whole;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string part = KeyPart(parts[i]);
    dotted.written += (i == 0 ? "" : ".") + part;
    if (i + 1 < parts.size()) dotted.table += (i == 0 ? "" : ".") + part;
    whole += (i == 0 ? "" : ".") + std::string(parts[i]);
  }
  dotted.key = KeyPart(parts.back());
  dotted.quoted = Quoted(whole);
  std::ostringstream value;
  at->visit([&value](const auto& v) { value << v; });
  // A long array is shortened: the message is about the key.
  dotted.value = value.str().size() <= kLongestValueShown ? value.str() : "...";
  return dotted;
}

std::string HowTomlReads(const DottedKey& dotted) {
  return dotted.written + " is read by TOML as table [" + dotted.table + "] key " + dotted.key;
}

toml::table ParseToml(const std::string& text, const std::string& file) {
  if (const auto at = NestingScan(text).firstTooDeep(kDeepestToml)) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < *at; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == '\n') {
        ++line;
        column = 1;
      } else if ((byte & 0xC0) != 0x80) {
        ++column;  // columns count characters, as toml++'s do
      }
    }
    throw ToolError(Where(file, line, column) + "tables and arrays nest more than " +
                    std::to_string(kDeepestToml) + " levels deep here");
  }
  try {
    return toml::parse(text, file);
  } catch (const toml::parse_error& error) {
    const toml::source_position at = error.source().begin;
    throw ToolError(Where(file, at.line, at.column) + std::string(error.description()));
  }
}

toml::table ParseTomlFile(const std::string& path) {
  return ParseToml(ReadFileText(path, kLargestTomlBytes, "a TOML file of the tool's"), path);
}

}  // namespace tevcli
