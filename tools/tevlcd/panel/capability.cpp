/*
 * Turns the XML capability document that the library fills in into PanelCapability entries. Both
 * public functions give the library a fresh document and pass it to PanelsOf, which walks the
 * device elements and checks their numbers through ReadNumber. The first invalid number ends the
 * reading with a ToolError, so a caller gets the whole list or none.
 */
#include "panel/capability.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>

#include "floor/tool_error.h"

namespace tevcli {
namespace {

// The text of child `name` of `device` as a decimal number of at least `minimum`.
int ReadNumber(const TiXmlElement& device, const char* name, int minimum, int position) {
  const TiXmlElement* child = device.FirstChildElement(name);
  const char* text = child ? child->GetText() : nullptr;
  // Asking for a digit first turns away what strtol would accept by itself: leading blanks or a
  // sign, as in "-1".
  if (text != nullptr && *text >= '0' && *text <= '9') {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The text must be a number to its end: "480px" stops at the 'p' and is refused. The ceiling
    // of 1048576 keeps the cast to int lossless.
    if (*end == '\0' && errno == 0 && value >= minimum && value <= 1 << 20) return int(value);
  }
  throw ToolError("the capability document's device " + std::to_string(position) +
                  " has no valid '" + name + "'");
}

std::vector<PanelCapability> PanelsOf(const TiXmlDocument& doc) {
  const TiXmlElement* root = nullptr;
  // With several 'root' elements at the top level, the last one is kept.
  for (const TiXmlElement* e = doc.FirstChildElement("root"); e;
       e = e->NextSiblingElement("root")) {
    root = e;
  }
  if (root == nullptr) throw ToolError("the capability document has no 'root' element");
  std::vector<PanelCapability> panels;
  int position = 0;
  for (const TiXmlElement* device = root->FirstChildElement("device"); device;
       device = device->NextSiblingElement("device"), ++position) {
    PanelCapability panel;
    panel.index = ReadNumber(*device, "Index", 0, position);
    const char* key = device->Attribute("key");
    panel.model = key ? key : "";
    const TiXmlElement* format = device->FirstChildElement("format");
    panel.format = format && format->GetText() ? format->GetText() : "";
    panel.width = ReadNumber(*device, "width", 1, position);
    panel.height = ReadNumber(*device, "height", 1, position);
    panels.push_back(panel);
  }
  return panels;
}

}  // namespace

std::vector<PanelCapability> ReadCapabilities(const PanelLibrary& library) {
  // The document holds nodes that the library made, so it is destroyed here,
  // long before the library is unloaded.
  TiXmlDocument doc;
  library.GetLCDCapability(&doc);
  return PanelsOf(doc);
}

std::string PrintCapabilities(const PanelLibrary& library, std::vector<PanelCapability>* panels) {
  TiXmlDocument doc;
  // The entries are read before anything is printed, so a malformed document throws and leaves
  // *panels as it was.
  library.GetLCDCapability(&doc);
  *panels = PanelsOf(doc);
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return printer.Str();
}

}  // namespace tevcli
