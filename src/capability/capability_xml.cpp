// The capability document: which panels are attached and what each displays.
#include <cstdio>

#include <tinyxml.h>

#include "discovery/hid_enumeration.h"
#include "link/panel_binding.h"
#include "state/library_lock.h"
#include "state/module_state.h"
#include "tevlcd.h"

namespace {

// Links a new element with one text child under `parent`. The document owns
// every node once it is linked.
void AppendTextElement(TiXmlNode* parent, const char* name, const char* text) {
  TiXmlElement* element = new TiXmlElement(name);
  parent->LinkEndChild(element);
  element->LinkEndChild(new TiXmlText(text));
}

void AppendCapabilityTree(TiXmlDocument* doc) {
  CountPanels();
  ForgetVanishedPanels();
  doc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "no"));
  TiXmlElement* root = new TiXmlElement("root");
  doc->LinkEndChild(root);
  for (std::int32_t i = 0; i < deviceCount; ++i) {
    const CapabilityRecord& entry = capabilities[i];
    TiXmlElement* device = new TiXmlElement("device");
    root->LinkEndChild(device);
    device->SetAttribute("key", entry.name);
    char index[16];
    std::snprintf(index, sizeof index, "%d", static_cast<int>(i));
    AppendTextElement(device, "Index", index);
    AppendTextElement(device, "format", entry.format);
    AppendTextElement(device, "width", entry.width);
    AppendTextElement(device, "height", entry.height);
  }
}

}  // namespace

extern "C" TEVLCD_API void GetLCDCapability(TiXmlDocument* doc) {
  const LibraryLockHeld held;
  if (held.reentered || doc == nullptr) return;
  try {
    AppendCapabilityTree(doc);
  } catch (...) {
    // Out of memory: the document keeps what was linked so far.
  }
}
