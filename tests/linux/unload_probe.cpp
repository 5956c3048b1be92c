// Loads the library, makes one call, closes it, and exits 0 only if it is no
// longer mapped. A process of its own, since a symbol that keeps a library
// mapped does so only where nothing loaded before defines it too, and a test
// program defines many.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "unload_probe: %s\n", dlerror());
    return 2;
  }
  using Count = std::int32_t (*)();
  auto count = reinterpret_cast<Count>(dlsym(library, "CheckNumberOfSupportedDevices"));
  if (count == nullptr) return 2;
  count();
  dlclose(library);
  return dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) == nullptr ? 0 : 1;
}
