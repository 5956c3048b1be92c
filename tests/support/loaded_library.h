// The library under test, loaded as a host loads it: by path, with its three
// exported functions looked up by name. Each instance is a fresh load, so the
// module tables start as loading leaves them, and destroying it unloads the
// library, which runs its teardown.
#pragma once

#include <cstdint>

#include "testing/internals.h"
#include "tevlcd.h"

namespace tevtest {

class LoadedLibrary {
 public:
  LoadedLibrary();
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  std::int32_t CheckNumberOfSupportedDevices() const { return checkNumberOfSupportedDevices_(); }
  void GetLCDCapability(TiXmlDocument* doc) const { getLCDCapability_(doc); }
  void UpdatePanelFromBuffer(std::int32_t index, const std::uint8_t* buffer,
                             std::int32_t length) const {
    updatePanelFromBuffer_(index, buffer, length);
  }

  std::int32_t OpenPanelStream(std::int32_t index) const { return openPanelStream_(index); }
  std::int32_t SendStreamFrame(std::int32_t index, const std::uint8_t* buffer,
                               std::int32_t length) const {
    return sendStreamFrame_(index, buffer, length);
  }
  std::int32_t SendStreamFrames(const TevlcdStreamFrame* frames, std::int32_t count,
                                std::int32_t* results) const {
    return sendStreamFrames_(frames, count, results);
  }
  std::int32_t ClosePanelStream(std::int32_t index) const { return closePanelStream_(index); }
  std::int32_t GetPanelInfo(std::int32_t index, TevlcdPanelInfo* info) const {
    return getPanelInfo_(index, info);
  }

  // The tables and internal operations of this loaded copy.
  const TevlcdInternals& internals() const { return *internals_; }

  // Unloads the library; true when it is no longer mapped afterwards.
  bool unload();

  static const char* path();

 private:
  void* handle_ = nullptr;
  decltype(&::CheckNumberOfSupportedDevices) checkNumberOfSupportedDevices_ = nullptr;
  decltype(&::GetLCDCapability) getLCDCapability_ = nullptr;
  decltype(&::UpdatePanelFromBuffer) updatePanelFromBuffer_ = nullptr;
  decltype(&::OpenPanelStream) openPanelStream_ = nullptr;
  decltype(&::SendStreamFrame) sendStreamFrame_ = nullptr;
  decltype(&::SendStreamFrames) sendStreamFrames_ = nullptr;
  decltype(&::ClosePanelStream) closePanelStream_ = nullptr;
  decltype(&::GetPanelInfo) getPanelInfo_ = nullptr;
  const TevlcdInternals* internals_ = nullptr;
};

}  // namespace tevtest
