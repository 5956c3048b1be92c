// The library, loaded as a host loads it: by path, with its exported
// functions looked up by name. The three original functions must be there;
// the stream functions are looked up too, and only play needs them.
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

  // Whether the library exports the stream functions.
  bool hasStreams() const { return openPanelStream_ != nullptr; }
  // Throws ToolError when the library has no stream functions.
  void requireStreams() const;
  std::int32_t OpenPanelStream(std::int32_t index) const { return openPanelStream_(index); }
  std::int32_t SendStreamFrame(std::int32_t index, const std::uint8_t* buffer,
                               std::int32_t length) const {
    return sendStreamFrame_(index, buffer, length);
  }
  std::int32_t ClosePanelStream(std::int32_t index) const { return closePanelStream_(index); }

  // Unloads the library now, which runs its teardown; the destructor does
  // nothing afterwards.
  void unload();

 private:
  std::string path_;
  void* handle_ = nullptr;
  std::int32_t (*checkNumberOfSupportedDevices_)() = nullptr;
  void (*getLCDCapability_)(TiXmlDocument*) = nullptr;
  void (*updatePanelFromBuffer_)(std::int32_t, const std::uint8_t*, std::int32_t) = nullptr;
  std::int32_t (*openPanelStream_)(std::int32_t) = nullptr;
  std::int32_t (*sendStreamFrame_)(std::int32_t, const std::uint8_t*, std::int32_t) = nullptr;
  std::int32_t (*closePanelStream_)(std::int32_t) = nullptr;
};

// The build of the library over the simulated panels, in the tool's own
// library directory.
std::string SimulatedLibraryPath();

// The build over the real panels: in the tool's library directory, else
// wherever the system's loader finds it. Throws ToolError when there is none.
std::string RealLibraryPath();

}  // namespace tevcli
