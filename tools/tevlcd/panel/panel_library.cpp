#include "panel/panel_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "cli/tool_error.h"

namespace tevcli {
namespace {

constexpr const char* kRealLibraryName = "libtevlcd.so";
constexpr const char* kSimulatedLibraryName = "libtevlcd-sim.so";

// Where this executable lies, so that the library is found beside it however
// the tool was started.
std::filesystem::path ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path();
  return self.parent_path();
}

// The library's directory as seen from this tool's directory, fixed when the
// build was configured.
std::filesystem::path LibraryDirectory() {
  return (ExecutableDirectory() / TEVLCD_LIBRARY_RELATIVE_DIR).lexically_normal();
}

template <typename Function>
Function Export(void* handle, const std::string& path, const char* name) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    throw ToolError("'" + path + "' does not export " + name + "; is it a tevlcd library?");
  }
  return reinterpret_cast<Function>(symbol);
}

template <typename Function>
Function OptionalExport(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

}  // namespace

PanelLibrary::PanelLibrary(const std::string& path) : path_(path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw ToolError("cannot load library '" + path + "': " + (reason ? reason : "unknown error"));
  }
  try {
    checkNumberOfSupportedDevices_ = Export<decltype(&::CheckNumberOfSupportedDevices)>(
        handle_, path, "CheckNumberOfSupportedDevices");
    getLCDCapability_ = Export<decltype(&::GetLCDCapability)>(handle_, path, "GetLCDCapability");
    updatePanelFromBuffer_ =
        Export<decltype(&::UpdatePanelFromBuffer)>(handle_, path, "UpdatePanelFromBuffer");
  } catch (...) {
    unload();
    throw;
  }
  // All three or none: a library with only some of them is treated as one
  // without streams.
  openPanelStream_ = OptionalExport<decltype(&::OpenPanelStream)>(handle_, "OpenPanelStream");
  sendStreamFrame_ = OptionalExport<decltype(&::SendStreamFrame)>(handle_, "SendStreamFrame");
  closePanelStream_ = OptionalExport<decltype(&::ClosePanelStream)>(handle_, "ClosePanelStream");
  getPanelInfo_ = OptionalExport<decltype(&::GetPanelInfo)>(handle_, "GetPanelInfo");
  if (!openPanelStream_ || !sendStreamFrame_ || !closePanelStream_) {
    openPanelStream_ = nullptr;
    sendStreamFrame_ = nullptr;
    closePanelStream_ = nullptr;
  }
}

void PanelLibrary::requireStreams() const {
  if (!hasStreams()) {
    throw ToolError("'" + path_ +
                    "' does not export the stream functions (OpenPanelStream, SendStreamFrame, "
                    "ClosePanelStream); it is a build from before streams");
  }
}

void PanelLibrary::requirePanelInfo() const {
  if (getPanelInfo_ == nullptr) {
    throw ToolError("'" + path_ + "' does not export GetPanelInfo; it is a build from before it");
  }
}

PanelLibrary::~PanelLibrary() { unload(); }

void PanelLibrary::unload() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  openPanelStream_ = nullptr;
  sendStreamFrame_ = nullptr;
  closePanelStream_ = nullptr;
  getPanelInfo_ = nullptr;
}

std::string SimulatedLibraryPath() { return (LibraryDirectory() / kSimulatedLibraryName).string(); }

std::string RealLibraryPath() {
  const std::filesystem::path beside = LibraryDirectory() / kRealLibraryName;
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside.string();
  // A library installed where the loader looks; only probed here, the caller
  // loads it for real.
  if (void* handle = dlopen(kRealLibraryName, RTLD_LAZY | RTLD_LOCAL)) {
    dlclose(handle);
    return kRealLibraryName;
  }
  throw ToolError(std::string("no real backend was found: there is no ") + kRealLibraryName +
                  " in " + LibraryDirectory().string() +
                  " nor on the loader's path. Use --simulate N to drive simulated panels, or "
                  "--library PATH to load a build of the library.");
}

}  // namespace tevcli
