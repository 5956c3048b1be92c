/*
 * Writes JSON by walking the value recursively, placing brackets, commas and spaces itself and
 * leaving scalars to nlohmann's dump; the one-line and the line-per-element forms share that walk.
 */
#include "cli/json_text.h"

namespace tevcli {
namespace {

// Strings, numbers and literals as nlohmann writes them.
std::string Scalar(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Write(const Json& value, std::string& out) {
  if (value.is_object()) {
    out += '{';
    const char* separator = "";
    for (const auto& [key, item] : value.items()) {
      out += separator;
      // Keys take the same route as string values, so quotes and invalid UTF-8 in them are handled
      // too.
      out += Scalar(Json(key));
      out += ": ";
      Write(item, out);
      separator = ", ";
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    const char* separator = "";
    for (const Json& item : value) {
      out += separator;
      Write(item, out);
      separator = ", ";
    }
    out += ']';
  } else {
    out += Scalar(value);
  }
}

}  // namespace

std::string JsonText(const Json& value) {
  std::string text;
  Write(value, text);
  return text;
}

std::string JsonLines(const Json& array) {
  // Without this an empty array would come out as "[\n]".
  if (array.empty()) return "[]";
  std::string text = "[";
  const char* separator = "\n  ";
  for (const Json& item : array) {
    text += separator;
    Write(item, text);
    separator = ",\n  ";
  }
  return text + "\n]";
}

}  // namespace tevcli
