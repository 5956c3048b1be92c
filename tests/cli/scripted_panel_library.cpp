// A stand-in for the panel library, loaded by the tool with --library, whose
// stream functions give the results a test asks for through the environment
// and write every call they get to a log:
//   TEVLCD_SCRIPT_LOG            the log file, one call a line ("open 0", "send 0 3", "close 0")
//   TEVLCD_SCRIPT_OPEN_RESULT    what OpenPanelStream returns (default 0)
//   TEVLCD_SCRIPT_FAILING_FRAME  the frame (counted from 1) that SendStreamFrame fails
//   TEVLCD_SCRIPT_FRAME_RESULT   what it returns for that frame
//   TEVLCD_SCRIPT_CAPS_DELAY_MS  when set, GetLCDCapability logs "caps" and
//                                then takes this long, so that a test can
//                                signal the tool before any frame is made
//   TEVLCD_SCRIPT_PANELS         the panels GetLCDCapability describes, as
//                                "WIDTHxHEIGHT/FORMAT" separated by commas
//                                (default one 320x240/RGB888)
#include <tinyxml.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#define SCRIPTED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int frames = 0;

int Number(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

void Log(const std::string& line) {
  const char* path = std::getenv("TEVLCD_SCRIPT_LOG");
  if (path == nullptr) return;
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

void AppendText(TiXmlNode* parent, const char* name, const char* text) {
  TiXmlElement* element = new TiXmlElement(name);
  parent->LinkEndChild(element);
  element->LinkEndChild(new TiXmlText(text));
}

}  // namespace

SCRIPTED_EXPORT std::int32_t CheckNumberOfSupportedDevices() { return 1; }

SCRIPTED_EXPORT void GetLCDCapability(TiXmlDocument* doc) {
  if (std::getenv("TEVLCD_SCRIPT_CAPS_DELAY_MS") != nullptr) {
    Log("caps");
    std::this_thread::sleep_for(
        std::chrono::milliseconds(Number("TEVLCD_SCRIPT_CAPS_DELAY_MS", 0)));
  }
  doc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "no"));
  TiXmlElement* root = new TiXmlElement("root");
  doc->LinkEndChild(root);
  const char* listed = std::getenv("TEVLCD_SCRIPT_PANELS");
  std::string panels = listed != nullptr ? listed : "320x240/RGB888";
  int index = 0;
  for (std::size_t start = 0; start <= panels.size(); ++index) {
    std::size_t end = panels.find(',', start);
    if (end == std::string::npos) end = panels.size();
    const std::string panel = panels.substr(start, end - start);
    start = end + 1;
    const std::size_t by = panel.find('x');
    const std::size_t slash = panel.find('/');
    TiXmlElement* device = new TiXmlElement("device");
    root->LinkEndChild(device);
    device->SetAttribute("key", "scripted");
    AppendText(device, "Index", std::to_string(index).c_str());
    AppendText(device, "format", panel.substr(slash + 1).c_str());
    AppendText(device, "width", panel.substr(0, by).c_str());
    AppendText(device, "height", panel.substr(by + 1, slash - by - 1).c_str());
  }
}

SCRIPTED_EXPORT void UpdatePanelFromBuffer(std::int32_t, const std::uint8_t*, std::int32_t) {
  Log("update");
}

SCRIPTED_EXPORT std::int32_t OpenPanelStream(std::int32_t index) {
  Log("open " + std::to_string(index));
  frames = 0;
  return Number("TEVLCD_SCRIPT_OPEN_RESULT", 0);
}

SCRIPTED_EXPORT std::int32_t SendStreamFrame(std::int32_t index, const std::uint8_t* buffer,
                                             std::int32_t length) {
  ++frames;
  Log("send " + std::to_string(index) + " " + std::to_string(frames));
  if (buffer == nullptr || length != 320 * 240 * 3) return 5;
  return frames == Number("TEVLCD_SCRIPT_FAILING_FRAME", 0)
             ? Number("TEVLCD_SCRIPT_FRAME_RESULT", 0)
             : 0;
}

SCRIPTED_EXPORT std::int32_t ClosePanelStream(std::int32_t index) {
  Log("close " + std::to_string(index));
  return 0;
}
