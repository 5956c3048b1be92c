/*
 * Loads the library from its fixed path, looks up its exports as typed pointers and fetches its
 * internals. Construction throws if a copy is already mapped, if loading fails or if an export is
 * missing. The pointers lead into the mapped library, so none may be used after unload, which
 * clears only the handle and the internals pointer.
 */
#include "support/loaded_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace tevtest {
namespace {

void* Symbol(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
  return symbol;
}

bool IsMapped(const char* path) {
  // RTLD_NOLOAD loads nothing but takes a reference when the library is present; without the
  // dlclose below, this probe would itself keep it mapped.
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

}  // namespace

const char* LoadedLibrary::path() { return TEVLCD_SIM_LIBRARY; }

LoadedLibrary::LoadedLibrary() {
  // A copy left over from an earlier scenario would carry its tables along.
  if (IsMapped(path())) throw std::runtime_error("the library is still loaded from before");
  // RTLD_NOW makes unresolved functions fail here rather than at their first call.
  handle_ = dlopen(path(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  // Typed as the public header declares them, so that a changed signature
  // breaks the build of the tests.
  checkNumberOfSupportedDevices_ = reinterpret_cast<decltype(&::CheckNumberOfSupportedDevices)>(
      Symbol(handle_, "CheckNumberOfSupportedDevices"));
  getLCDCapability_ =
      reinterpret_cast<decltype(&::GetLCDCapability)>(Symbol(handle_, "GetLCDCapability"));
  updatePanelFromBuffer_ = reinterpret_cast<decltype(&::UpdatePanelFromBuffer)>(
      Symbol(handle_, "UpdatePanelFromBuffer"));
  openPanelStream_ =
      reinterpret_cast<decltype(&::OpenPanelStream)>(Symbol(handle_, "OpenPanelStream"));
  sendStreamFrame_ =
      reinterpret_cast<decltype(&::SendStreamFrame)>(Symbol(handle_, "SendStreamFrame"));
  sendStreamFrames_ =
      reinterpret_cast<decltype(&::SendStreamFrames)>(Symbol(handle_, "SendStreamFrames"));
  closePanelStream_ =
      reinterpret_cast<decltype(&::ClosePanelStream)>(Symbol(handle_, "ClosePanelStream"));
  getPanelInfo_ = reinterpret_cast<decltype(&::GetPanelInfo)>(Symbol(handle_, "GetPanelInfo"));
  internals_ = reinterpret_cast<TevlcdInternalsEntry>(Symbol(handle_, kTevlcdInternalsEntryName))();
}

// Harmless after an explicit unload, because the handle is null by then.
LoadedLibrary::~LoadedLibrary() { unload(); }

bool LoadedLibrary::unload() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
    internals_ = nullptr;
  }
  // dlclose only drops a reference, so the mapping is probed again; a repeated call does just this
  // probe.
  return !IsMapped(path());
}

}  // namespace tevtest
