// The library, loaded as a host loads it: by path, with its exported
// functions looked up by name and typed as the public header declares them,
// so that a changed signature breaks this build. The three original
// functions must be there; the stream functions and GetPanelInfo are looked
// up too, and only the verbs that need them require them.
#pragma once

#include <cstdint>
#include <string>

#include "tevlcd.h"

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
  // Whether the library can send to several streams in one call; a build
  // from before SendStreamFrames cannot, and is sent to one stream at a time.
  bool hasStreamBatches() const { return sendStreamFrames_ != nullptr; }
  std::int32_t SendStreamFrames(const TevlcdStreamFrame* frames, std::int32_t count,
                                std::int32_t* results) const {
    return sendStreamFrames_(frames, count, results);
  }

  // Throws ToolError when the library does not export GetPanelInfo.
  void requirePanelInfo() const;
  std::int32_t GetPanelInfo(std::int32_t index, TevlcdPanelInfo* info) const {
    return getPanelInfo_(index, info);
  }

  // Unloads the library now, which runs its teardown; the destructor does
  // nothing afterwards.
  void unload();
  // Unloads the library and loads it again: it then knows no panel, so each
  // gets its start-up sequence again when its stream opens. Throws
  // ToolError as the constructor does.
  void reload();

 private:
  void load();

  std::string path_;
  void* handle_ = nullptr;
  decltype(&::CheckNumberOfSupportedDevices) checkNumberOfSupportedDevices_ = nullptr;
  decltype(&::GetLCDCapability) getLCDCapability_ = nullptr;
  decltype(&::UpdatePanelFromBuffer) updatePanelFromBuffer_ = nullptr;
  decltype(&::OpenPanelStream) openPanelStream_ = nullptr;
  decltype(&::SendStreamFrame) sendStreamFrame_ = nullptr;
  decltype(&::SendStreamFrames) sendStreamFrames_ = nullptr;
  decltype(&::ClosePanelStream) closePanelStream_ = nullptr;
  decltype(&::GetPanelInfo) getPanelInfo_ = nullptr;
};

// The build of the library over the simulated panels, in the tool's own
// library directory.
std::string SimulatedLibraryPath();

// The build over the real panels: in the tool's library directory, else
// wherever the system's loader finds it. Throws ToolError when there is none.
std::string RealLibraryPath();

}  // namespace tevcli
