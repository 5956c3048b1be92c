#include "panel/panel_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>
#include "floor/tool_error.h"

namespace tevcli {
namespace {

// Looked up along the tool's run path, set at build time: the build tree's
// library directory, or the installed tool's private and library
// directories. The real library may also come from the system's library path.
constexpr const char* kRealLibraryName = TEVLCD_REAL_LIBRARY;
constexpr const char* kSimulatedLibraryName = TEVLCD_SIMULATED_LIBRARY;

// The file `name` in the first directory where the loader would look for a
// library this tool links, or `name` itself when none has it. dlopen with a
// bare name would search the run path of its caller, but under a sanitizer
// the caller is the sanitizer's interceptor, whose run path is not ours; so
// the tool asks the loader for its own search list and picks the file itself.
std::string OnToolSearchPath(const char* name) {
  void* self = dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo size;
  if (self == nullptr || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) return name;
  std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
  *info = size;
  std::string found = name;
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
    for (unsigned int i = 0; i < info->dls_cnt; ++i) {
      const std::string candidate = std::string(info->dls_serpath[i].dls_name) + "/" + name;
      if (access(candidate.c_str(), F_OK) == 0) {
        found = candidate;
        break;
      }
    }
  }
  dlclose(self);
  return found;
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

PanelLibrary::PanelLibrary(const std::string& path) : path_(path) { load(); }

void PanelLibrary::reload() {
  unload();
  load();
}

void PanelLibrary::load() {
  const std::string& path = path_;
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
  sendStreamFrames_ = OptionalExport<decltype(&::SendStreamFrames)>(handle_, "SendStreamFrames");
  if (!openPanelStream_ || !sendStreamFrame_ || !closePanelStream_) {
    openPanelStream_ = nullptr;
    sendStreamFrame_ = nullptr;
    sendStreamFrames_ = nullptr;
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
  sendStreamFrames_ = nullptr;
  closePanelStream_ = nullptr;
  getPanelInfo_ = nullptr;
}

std::string SimulatedLibraryPath() { return OnToolSearchPath(kSimulatedLibraryName); }

std::string RealLibraryPath() {
  // Only probed here, so that a missing library gets a message that says
  // what to do; the caller loads it for real.
  const std::string path = OnToolSearchPath(kRealLibraryName);
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    throw ToolError(std::string("no real backend was found: ") +
                    (reason ? reason : kRealLibraryName) +
                    ". Use --simulate N to drive simulated panels, or --library PATH to load a "
                    "build of the library.");
  }
  dlclose(handle);
  return path;
}

}  // namespace tevcli
