/*
 * Replaces the program's global operator new and delete with versions over malloc and free that
 * can fail one chosen allocation. Arming stores the library's load address and a countdown; from
 * then on operator new walks its own call stack, maps the return addresses to loaded images, and
 * counts the requests that lead back to the library. Disarming clears the address, which stops the
 * counting but leaves the totals to be read.
 */
#include "allocation/failing_allocator.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tevtest {
namespace {

std::atomic<const void*> libraryBase{nullptr};
std::atomic<long> remaining{0};
std::atomic<long> seen{0};
std::atomic<long> seenInRuntime{0};

const void* ProgramBase() {
  static const void* const base = [] {
    Dl_info info;
    return dladdr(reinterpret_cast<const void*>(&ArmAllocationFailure), &info) != 0 ? info.dli_fbase
                                                                                    : nullptr;
  }();
  return base;
}

enum class Image { Program, Runtime, Library, Other };

Image ImageOf(const void* address, const void* library) {
  Dl_info info;
  if (dladdr(address, &info) == 0) return Image::Other;
  if (info.dli_fbase == library) return Image::Library;
  if (info.dli_fbase == ProgramBase()) return Image::Program;
  if (info.dli_fname != nullptr && std::strstr(info.dli_fname, "libstdc++") != nullptr) {
    return Image::Runtime;
  }
  return Image::Other;
}

// Who the allocation is for: the stack walker's own frames come first (a
// sanitizer may wrap it), then this allocator's, then perhaps the C++
// runtime's, then the code that wanted the memory.
Image RequestedBy(const void* library, bool* throughRuntime) {
  void* frames[16];
  const int count = backtrace(frames, 16);
  int i = 0;
  while (i < count && ImageOf(frames[i], library) != Image::Program) ++i;
  while (i < count && ImageOf(frames[i], library) == Image::Program) ++i;
  *throughRuntime = false;
  // Runtime frames are stepped over to find their caller: a path copied by a std::wstring gives
  // allocator, libstdc++, library, and counts as the library's, while the same copy made by a test
  // ends at Program and is left alone.
  while (i < count && ImageOf(frames[i], library) == Image::Runtime) {
    *throughRuntime = true;
    ++i;
  }
  return i < count ? ImageOf(frames[i], library) : Image::Other;
}

bool ShouldFail() {
  const void* base = libraryBase.load();
  if (base == nullptr) return false;
  bool throughRuntime = false;
  if (RequestedBy(base, &throughRuntime) != Image::Library) return false;
  seen.fetch_add(1);
  if (throughRuntime) seenInRuntime.fetch_add(1);
  // fetch_sub returns the value before the decrement: with nth 3 the calls see 3, 2, 1 and the
  // third fails; later ones see 0 and below and succeed. Starting from 0, no call sees 1.
  return remaining.fetch_sub(1) == 1;
}

// malloc(0) may return null, which the callers would take for exhausted memory, so an empty
// request gets one byte.
void* Allocate(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

}  // namespace

void ArmAllocationFailure(const void* anyAddressInLibrary, long nth) {
  Dl_info info;
  if (dladdr(anyAddressInLibrary, &info) == 0) std::abort();
  // The first backtrace loads the unwinder; that happens here, not inside an
  // allocation.
  void* frames[4];
  backtrace(frames, 4);
  ProgramBase();
  seen = 0;
  seenInRuntime = 0;
  remaining = nth;
  // Stored last, since this turns the counting on: the counters are already set when the first
  // allocation is judged.
  libraryBase = info.dli_fbase;
}

void DisarmAllocationFailure() { libraryBase = nullptr; }

long LibraryAllocationsSeen() { return seen.load(); }

long RuntimeAllocationsSeen() { return seenInRuntime.load(); }

}  // namespace tevtest

// The replacements walk the stack from their own frame.
__attribute__((noinline)) void* operator new(std::size_t size) {
  if (tevtest::ShouldFail()) throw std::bad_alloc();
  void* block = tevtest::Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (tevtest::ShouldFail()) return nullptr;
  return tevtest::Allocate(size);
}

__attribute__((noinline)) void* operator new[](std::size_t size) {
  if (tevtest::ShouldFail()) throw std::bad_alloc();
  void* block = tevtest::Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
