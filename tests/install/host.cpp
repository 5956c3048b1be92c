// A host program as one outside the project writes it, built against the
// installed header and library only: asks the library for its panels and
// their capability document, and for a stream to a panel that is not there.
// Prints what it got; exits 1 when the answers do not agree with each other.
#include <tevlcd.h>
#include <tinyxml.h>

#include <cstdio>

int main() {
  std::printf("built against tevlcd %s\n", TEVLCD_VERSION_STRING);

  const int32_t panels = CheckNumberOfSupportedDevices();
  TiXmlDocument document;
  GetLCDCapability(&document);
  const TiXmlElement* root = document.FirstChildElement("root");
  if (root == nullptr) {
    std::fprintf(stderr, "host: the capability document has no root element\n");
    return 1;
  }
  int devices = 0;
  for (const TiXmlElement* device = root->FirstChildElement("device"); device != nullptr;
       device = device->NextSiblingElement("device")) {
    ++devices;
  }
  std::printf("panels %d, devices in the capability document %d\n", static_cast<int>(panels),
              devices);

  // One past the last panel: never a panel, whatever is plugged in.
  const int32_t stream = OpenPanelStream(panels);
  std::printf("stream to panel %d: %d\n", static_cast<int>(panels), static_cast<int>(stream));

  if (panels != devices) {
    std::fprintf(stderr, "host: %d panels counted but %d in the document\n",
                 static_cast<int>(panels), devices);
    return 1;
  }
  if (stream != TEVLCD_ERROR_NO_SUCH_PANEL) {
    std::fprintf(stderr, "host: a stream to a missing panel gave %d, not %d\n",
                 static_cast<int>(stream), TEVLCD_ERROR_NO_SUCH_PANEL);
    return 1;
  }
  return 0;
}
