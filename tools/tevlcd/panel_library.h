// The library, loaded as a host loads it: by path, with its three exported
// functions looked up by name.
#pragma once

#include <cstdint>
#include <string>

class TiXmlDocument;

namespace tevcli {

class PanelLibrary {
 public:
  // Throws ToolError when the file cannot be loaded or lacks an export.
  explicit PanelLibrary(const std::string& path);
  ~PanelLibrary();
  PanelLibrary(const PanelLibrary&) = delete;
  PanelLibrary& operator=(const PanelLibrary&) = delete;

  std::int32_t CheckNumberOfSupportedDevices() const { return checkNumberOfSupportedDevices_(); }
  void GetLCDCapability(TiXmlDocument* doc) const { getLCDCapability_(doc); }
  void UpdatePanelFromBuffer(std::int32_t index, const std::uint8_t* buffer,
                             std::int32_t length) const {
    updatePanelFromBuffer_(index, buffer, length);
  }

  // Unloads the library now, which runs its teardown; the destructor does
  // nothing afterwards.
  void unload();

 private:
  void* handle_ = nullptr;
  std::int32_t (*checkNumberOfSupportedDevices_)() = nullptr;
  void (*getLCDCapability_)(TiXmlDocument*) = nullptr;
  void (*updatePanelFromBuffer_)(std::int32_t, const std::uint8_t*, std::int32_t) = nullptr;
};

// The build of the library over the simulated panels, beside this tool.
std::string SimulatedLibraryPath();

// The build over the real panels: beside this tool, else wherever the
// system's loader finds it. Throws ToolError when there is none.
std::string RealLibraryPath();

}  // namespace tevcli
